// The reticle's stroke colour from the stored colour text and opacity.
const SIX_HEX_DIGITS = /^[0-9a-fA-F]{6}$/;

/** "rgba(R, G, B, A)" from "#RRGGBB" or "RRGGBB"; any other text gives red at the same opacity. */
export function overlayStrokeColor(colorHex: string, opacity: number): string {
  const digits = colorHex.startsWith("#") ? colorHex.slice(1) : colorHex;
  if (!SIX_HEX_DIGITS.test(digits)) return `rgba(255, 0, 0, ${opacity})`;
  const [r, g, b] = [0, 2, 4].map((at) => parseInt(digits.slice(at, at + 2), 16));
  return `rgba(${r}, ${g}, ${b}, ${opacity})`;
}
