import { describe, expect, it } from "vitest";

import { pinDigest } from "./pin-digest";

describe("pinDigest", () => {
  it.each([
    ["", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"],
    ["123456", "8d969eef6ecad3c29a3a629280e686cf0c3f5d5a86aff3ca12020c923adc6c92"],
    // UTF-8, not UTF-16: "é" is the two bytes c3 a9.
    ["é", "4a99557e4033c3539de2eb65472017cad5f9557f7a0625a09f1c3f6e2ba69c4c"],
  ])("digests %j as lower-case hex of its UTF-8 bytes", async (pin, hex) => {
    expect(await pinDigest(pin)).toBe(hex);
  });

  it("tells apart letter case and spaces", async () => {
    const digests = await Promise.all(["Abcdef", "abcdef", "abcdef ", "abcdef"].map(pinDigest));
    expect(digests[0]).not.toBe(digests[1]);
    expect(digests[1]).not.toBe(digests[2]);
    expect(digests[1]).toBe(digests[3]);
    for (const digest of digests) expect(digest).toMatch(/^[0-9a-f]{64}$/);
  });
});
