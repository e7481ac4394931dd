// Renders banner.html in Chromium and writes the banner the splash page shows,
// public/celvora_banner.webp. Run by hand when the banner changes: node tools/banner/make-banner.mjs
import { writeFileSync } from "node:fs";
import { dirname, join } from "node:path";
import { fileURLToPath, pathToFileURL } from "node:url";

import { chromium } from "playwright-core";

const here = dirname(fileURLToPath(import.meta.url));
const output = join(here, "../../public/celvora_banner.webp");

const browser = await chromium.launch({
  executablePath: "/usr/bin/chromium",
  args: ["--headless", "--no-sandbox", "--disable-gpu", "--disable-background-networking"],
});
try {
  const page = await browser.newPage({ viewport: { width: 1300, height: 200 } });
  await page.goto(pathToFileURL(join(here, "banner.html")).href);
  await page.evaluate(() => document.fonts.ready);
  const png = await page.locator(".banner").screenshot({ omitBackground: true });
  const webp = await page.evaluate(async (base64) => {
    const image = new Image();
    image.src = `data:image/png;base64,${base64}`;
    await image.decode();
    const canvas = document.createElement("canvas");
    canvas.width = image.naturalWidth;
    canvas.height = image.naturalHeight;
    canvas.getContext("2d").drawImage(image, 0, 0);
    return canvas.toDataURL("image/webp", 0.9).split(",")[1];
  }, png.toString("base64"));
  writeFileSync(output, Buffer.from(webp, "base64"));
  console.log(`wrote ${output}`);
} finally {
  await browser.close();
}
