// How a numeric field's text reads as a number: an optional sign, then digits with an optional
// point and more digits, or a point and at least one digit. An empty text stands for the default.

const NUMBER_PATTERN = /^[+-]?([0-9]+([.][0-9]*)?|[.][0-9]+)$/;

/** The number a field's text stands for, or null when the text is not a number. */
export function numberOfText(text: string, defaultValue: number): number | null {
  if (text === "") return defaultValue;
  return NUMBER_PATTERN.test(text) ? Number(text) : null;
}

export function formatNumber(value: number, decimals: number): string {
  return value.toFixed(decimals);
}
