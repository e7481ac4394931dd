// The only form in which a PIN leaves the page: the SHA-256 digest of its UTF-8 bytes, as 64
// lower-case hexadecimal digits. The typed text itself is never sent, stored or logged.

export async function pinDigest(pin: string): Promise<string> {
  const subtle = globalThis.crypto?.subtle;
  if (!subtle) throw new Error("This window offers no SHA-256 digest, so the PIN cannot be sent");
  const digest = await subtle.digest("SHA-256", new TextEncoder().encode(pin));
  return Array.from(new Uint8Array(digest), (byte) => byte.toString(16).padStart(2, "0")).join("");
}
