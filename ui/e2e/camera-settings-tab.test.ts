// The camera settings tab alone, on the test-only harness page, with a scripted back end: the
// camera listing, what every control sends, each failure's toast and the vector library's file
// checks. Every control shows the store, so the tests move it only by emitting the back end's events.
import type { Page } from "playwright-core";
import { describe, expect, it } from "vitest";

import { initialCameraOverlayState } from "../src/main/store/app-store";
import { artifactPath, type OpenedPage } from "./support/browser";
import type { BackEnd } from "./support/scripted-back-end";
import { openSettingsTab, pass, servedSettingsTabs, toastTexts } from "./support/settings-tabs";

const CROSS_SRC = '<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 10 10"><path d="M5 0V10M0 5H10" stroke="red"/></svg>';
const GRID_SRC = '<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 10 10"><rect width="10" height="10" fill="none" stroke="red"/></svg>';

/** The overlay state the tests start from: the store's initial one with two vectors, the first selected. */
function overlay(change: Record<string, unknown> = {}, generated: Record<string, unknown> = {}) {
  const initial = initialCameraOverlayState();
  return {
    ...initial,
    selectedVectorId: 1 as number | null,
    opacity: 0.5,
    generated: { ...initial.generated, ...generated },
    vectors: [
      { id: 1, name: "Cross", vectorSrc: CROSS_SRC, enabled: true },
      { id: 2, name: "Grid", vectorSrc: GRID_SRC, enabled: false },
    ],
    ...change,
  };
}

const served = servedSettingsTabs();

/** The tab with two cameras listed and the overlay state above. */
async function openCameraTab(state = overlay()): Promise<OpenedPage> {
  const result = await openSettingsTab(served, "camera");
  await result.backEnd.waitForInvocation("list_cameras");
  await result.backEnd.answer("list_cameras", true, [
    { index: 0, name: "USB Camera" },
    { index: 1, name: "Bench Camera" },
  ]);
  await result.backEnd.emit("camera-overlay-state-updated", state);
  await result.page.getByRole("button", { name: "Selected" }).waitFor();
  return result;
}

async function payloads(backEnd: BackEnd, cmd: string): Promise<unknown[]> {
  return (await backEnd.invocations(cmd)).map((m) => m.payload);
}

const cameraSelect = (page: Page) => page.getByRole("combobox", { name: "Camera device" });
const shownOption = (page: Page) => cameraSelect(page).evaluate((e: HTMLSelectElement) => e.selectedOptions[0]?.textContent ?? "");
const card = (page: Page, name: string) => page.getByRole("listitem", { name: `Vector ${name}` });

describe("camera device", () => {
  it("lists the cameras at once and every 5 s, shows the stored index and sends the choice", async () => {
    const { page, backEnd } = await openCameraTab();
    await expect.poll(() => cameraSelect(page).locator("option:not([hidden])").allTextContents()).toEqual([
      "0: USB Camera",
      "1: Bench Camera",
    ]);
    expect(await shownOption(page)).toBe("Select a camera device");

    await backEnd.emit("camera-index-updated", 1);
    await expect.poll(() => shownOption(page)).toBe("1: Bench Camera");
    await page.screenshot({ path: artifactPath("settings-camera-tab.png"), fullPage: true });
    // An index that is not in the list shows no text.
    await backEnd.emit("camera-index-updated", 7);
    await expect.poll(() => shownOption(page)).toBe("");

    await cameraSelect(page).selectOption("0");
    await page.getByRole("button", { name: "Clear camera device" }).click();
    expect(await payloads(backEnd, "set_camera_index")).toEqual([{ cameraIndex: 0 }, { cameraIndex: null }]);

    // A camera plugged in meanwhile is offered by the next listing.
    expect(await backEnd.invocations("list_cameras")).toHaveLength(1);
    await pass(page, 5_000);
    await backEnd.waitForInvocation("list_cameras", 2);
    await backEnd.answer("list_cameras", true, [{ index: 0, name: "USB Camera" }, { index: 1, name: "Bench Camera" }, { index: 2, name: "New" }]);
    await expect.poll(() => cameraSelect(page).locator("option:not([hidden])").count()).toBe(3);

    // A failed listing empties the list and clears the selection, without a toast.
    await pass(page, 5_000);
    await backEnd.waitForInvocation("list_cameras", 3);
    await backEnd.answer("list_cameras", false, "no video devices");
    await expect.poll(() => cameraSelect(page).locator("option:not([hidden])").count()).toBe(0);
    await expect.poll(() => payloads(backEnd, "set_camera_index")).toEqual([{ cameraIndex: 0 }, { cameraIndex: null }, { cameraIndex: null }]);

    // Hiding the tab stops the listing; showing it lists again at once.
    await page.getByRole("button", { name: "Hide tab" }).click();
    await pass(page, 15_000);
    expect(await backEnd.invocations("list_cameras")).toHaveLength(3);
    await page.getByRole("button", { name: "Show tab" }).click();
    await backEnd.waitForInvocation("list_cameras", 4);
  });
});

describe("overlay controls send whole, valid records built from the store", () => {
  const cases: { name: string; act: (page: Page) => Promise<unknown>; cmd: string; sent: unknown[] }[] = [
    {
      name: "the generated source, keeping the vector source",
      act: (page) => page.getByRole("checkbox", { name: "Generated overlay" }).click(),
      cmd: "set_overlay_sources_enabled",
      sent: [{ generatedEnabled: false, vectorEnabled: false }],
    },
    {
      name: "the vector source, keeping the generated source",
      act: (page) => page.getByRole("checkbox", { name: "Vector overlay" }).click(),
      cmd: "set_overlay_sources_enabled",
      sent: [{ generatedEnabled: true, vectorEnabled: true }],
    },
    {
      name: "a picked colour with the stored opacity",
      act: (page) => page.getByLabel("Overlay color", { exact: true }).fill("#00ff80"),
      cmd: "set_overlay_color",
      sent: [{ colorHex: "#00ff80", opacity: 0.5 }],
    },
    {
      name: "opacity clamped and scaled, an empty field sending nothing",
      act: async (page) => {
        for (const text of ["150", "-20", "37.5", ""]) await page.getByLabel("Opacity (%)").fill(text);
      },
      cmd: "set_overlay_color",
      sent: [1, 0, 0.375].map((opacity) => ({ colorHex: "#FF0000", opacity })),
    },
    {
      name: "line counts: empty is 0, -3 is 0, 2.5 sends nothing",
      act: async (page) => {
        for (const text of ["", "-3", "2.5", "4"]) await page.getByLabel("Horizontal line count").fill(text);
      },
      cmd: "set_generated_overlay_settings",
      sent: [0, 0, 4].map((horizontalCount) => ({ settings: { ...overlay().generated, horizontalCount } })),
    },
    {
      name: "circle radius: 0 is 1, 12.7 is 12, empty sends nothing",
      act: async (page) => {
        for (const text of ["0", "12.7", ""]) await page.getByLabel("Circle radius (px)").fill(text);
      },
      cmd: "set_generated_overlay_settings",
      sent: [1, 12].map((circleRadiusPx) => ({ settings: { ...overlay().generated, circleRadiusPx } })),
    },
    {
      name: "a check box and the line mode",
      act: async (page) => {
        await page.getByRole("checkbox", { name: "Circle" }).click();
        await page.getByLabel("Line mode").selectOption("dotted");
      },
      cmd: "set_generated_overlay_settings",
      sent: [{ settings: { ...overlay().generated, circleEnabled: false } }, { settings: { ...overlay().generated, lineMode: "dotted" } }],
    },
  ];
  it.each(cases)("$name", async ({ act, cmd, sent }) => {
    const { page, backEnd } = await openCameraTab();
    await act(page);
    expect(await payloads(backEnd, cmd)).toEqual(sent);
  });

  it("shows the stored values, and the dotted fields only in dotted mode, whose values ride along", async () => {
    const { page, backEnd } = await openCameraTab();
    expect(await page.getByLabel("Opacity (%)").inputValue()).toBe("50");
    expect(await page.getByLabel("Dotted length").count()).toBe(0);
    // The field goes back to the stored value until the back end's event arrives.
    await page.getByLabel("Vertical line count").fill("3");
    expect(await page.getByLabel("Vertical line count").inputValue()).toBe("1");

    await backEnd.emit("camera-overlay-state-updated", overlay({ opacity: 0.333 }, { lineMode: "dotted", dottedLength: 5, dottedGap: 7, verticalCount: 3 }));
    await page.getByLabel("Dotted length").waitFor();
    expect(await page.getByLabel("Opacity (%)").inputValue()).toBe("33");
    expect(await page.getByLabel("Vertical line count").inputValue()).toBe("3");
    await page.screenshot({ path: artifactPath("settings-camera-tab-dotted.png"), fullPage: true });
    await page.getByLabel("Dotted gap").fill("9");
    await page.getByRole("checkbox", { name: "Horizontal lines" }).click();
    const dotted = { ...overlay().generated, lineMode: "dotted", dottedLength: 5, dottedGap: 7, verticalCount: 3 };
    expect(await payloads(backEnd, "set_generated_overlay_settings")).toEqual([
      { settings: { ...overlay().generated, verticalCount: 3 } },
      { settings: { ...dotted, dottedGap: 9 } },
      { settings: { ...dotted, horizontalEnabled: false } },
    ]);
  });
});

describe("a refused command shows its toast", () => {
  const cases: { name: string; act: (page: Page) => Promise<unknown>; cmd: string; title: string; description: string }[] = [
    { name: "camera select", act: (p) => cameraSelect(p).selectOption("1"), cmd: "set_camera_index", title: "Error setting camera device", description: "Could not set camera to index: E" },
    { name: "camera clear", act: (p) => p.getByRole("button", { name: "Clear camera device" }).click(), cmd: "set_camera_index", title: "Error clearing camera device", description: "Could not clear camera device: E" },
    { name: "sources", act: (p) => p.getByRole("checkbox", { name: "Vector overlay" }).click(), cmd: "set_overlay_sources_enabled", title: "Failed to update overlay sources", description: "E" },
    { name: "colour", act: (p) => p.getByLabel("Overlay color", { exact: true }).fill("#0000ff"), cmd: "set_overlay_color", title: "Failed to update overlay color", description: "E" },
    { name: "opacity", act: (p) => p.getByLabel("Opacity (%)").fill("20"), cmd: "set_overlay_color", title: "Failed to update overlay opacity", description: "E" },
    { name: "reticle", act: (p) => p.getByRole("checkbox", { name: "Vertical lines" }).click(), cmd: "set_generated_overlay_settings", title: "Failed to update generated overlay", description: "E" },
    { name: "select vector", act: (p) => card(p, "Grid").getByRole("button", { name: "Select" }).click(), cmd: "set_selected_vector", title: "Failed to select vector", description: "E" },
    { name: "enable vector", act: (p) => card(p, "Grid").getByRole("checkbox", { name: "Enabled" }).click(), cmd: "update_vector_overlay", title: "Failed to toggle vector", description: "E" },
    { name: "save vector", act: (p) => card(p, "Grid").getByRole("button", { name: "Save" }).click(), cmd: "update_vector_overlay", title: "Failed to save vector", description: "E" },
    { name: "remove vector", act: (p) => p.getByRole("button", { name: "Remove Grid" }).click(), cmd: "remove_vector_overlay", title: "Failed to remove vector", description: "E" },
  ];
  it.each(cases)("$name", async ({ act, cmd, title, description }) => {
    const { page, backEnd } = await openCameraTab();
    await act(page);
    await backEnd.waitForInvocation(cmd);
    await backEnd.answer(cmd, false, "E");
    await expect.poll(() => toastTexts(page)).toEqual([title, description]);
    const variant = await page.locator("li[data-state=open]").evaluate((e) => getComputedStyle(e).backgroundColor);
    expect(variant).not.toBe("rgb(255, 255, 255)");
  });
});

describe("vector library", () => {
  const svgFile = (name: string, text: string) => ({ name, mimeType: "image/svg+xml", buffer: Buffer.from(text) });
  const newName = (page: Page) => page.getByLabel("New vector name");
  const newSource = (page: Page) => page.getByLabel("New vector source");

  it("reads a chosen SVG file as text: the name from the file unless one is typed, the same file again", async () => {
    const { page } = await openCameraTab();
    await page.getByLabel("SVG file").setInputFiles(svgFile("Crosshair.SVG", CROSS_SRC));
    await expect.poll(() => newSource(page).inputValue()).toBe(CROSS_SRC);
    expect(await newName(page).inputValue()).toBe("Crosshair");

    await newName(page).fill("Mine");
    await newSource(page).fill("edited");
    await page.getByLabel("SVG file").setInputFiles(svgFile("Crosshair.SVG", CROSS_SRC));
    await expect.poll(() => newSource(page).inputValue()).toBe(CROSS_SRC);
    expect(await newName(page).inputValue()).toBe("Mine");
    await page.screenshot({ path: artifactPath("settings-camera-tab-vectors.png"), fullPage: true });
  });

  // Ten levels of entities, each repeating the one before ten times: 10^10 characters once expanded.
  const entities = Array.from({ length: 10 }, (_, level) =>
    level === 0 ? '<!ENTITY a0 "aaaaaaaaaa">' : `<!ENTITY a${level} "${`&a${level - 1};`.repeat(10)}">`,
  );
  const NESTED_ENTITIES_SVG = `<!DOCTYPE svg [${entities.join("")}]><svg xmlns="http://www.w3.org/2000/svg"><text>&a9;</text></svg>`;
  const refused = [
    { name: "an HTML file named .svg", file: svgFile("page.svg", "<html><body>hello</body></html>"), description: "The file is not an SVG drawing." },
    { name: "a file that is not well-formed", file: svgFile("broken.svg", '<svg xmlns="http://www.w3.org/2000/svg"><g></svg>'), description: "The file is not an SVG drawing." },
    { name: "a root outside the SVG namespace", file: svgFile("plain.svg", "<svg><path/></svg>"), description: "The file is not an SVG drawing." },
    {
      name: "a file over 1 MiB",
      file: svgFile("big.svg", `<svg xmlns="http://www.w3.org/2000/svg"><!--${"x".repeat(1024 * 1024)}--></svg>`),
      description: "The file is larger than 1 MiB.",
    },
    {
      name: "a file with nested entity declarations",
      file: svgFile("laughs.svg", NESTED_ENTITIES_SVG),
      description: "The file declares a document type or entities, which a drawing may not: reading them can freeze the page.",
    },
  ];
  it.each(refused)("refuses $name with a message and keeps the fields", async ({ file, description }) => {
    const { page, backEnd } = await openCameraTab();
    await newSource(page).fill("typed");
    await page.getByLabel("SVG file").setInputFiles(file);
    await expect.poll(() => toastTexts(page)).toEqual(["Failed to load SVG file", description]);
    expect(await newSource(page).inputValue()).toBe("typed");
    expect(await newName(page).inputValue()).toBe("");
    expect(await backEnd.invocations("add_vector_overlay")).toHaveLength(0);
  });

  it("never puts a chosen file's markup into the document", async () => {
    const { page } = await openCameraTab();
    const hostile =
      '<svg xmlns="http://www.w3.org/2000/svg" id="chosen-drawing" onload="window.__ran = 1">' +
      '<script>window.__ran = 2</script><image href="http://example.invalid/x.png"/></svg>';
    await page.getByLabel("SVG file").setInputFiles(svgFile("hostile.svg", hostile));
    await expect.poll(() => newSource(page).inputValue()).toBe(hostile);
    expect(await page.evaluate(() => [document.getElementById("chosen-drawing"), (window as { __ran?: number }).__ran ?? null])).toEqual([null, null]);
  });

  it("adds a trimmed vector, refuses a blank one, and keeps the texts when the back end refuses", async () => {
    const { page, backEnd } = await openCameraTab();
    await newName(page).fill("   ");
    await newSource(page).fill(CROSS_SRC);
    await page.getByRole("button", { name: "Add Vector" }).click();
    await expect.poll(() => toastTexts(page)).toEqual(["Vector name and source are required", "Provide both a vector name and SVG source."]);
    expect(await backEnd.invocations("add_vector_overlay")).toHaveLength(0);

    await newName(page).fill("  Cross  ");
    await page.getByRole("button", { name: "Add Vector" }).click();
    await backEnd.answer("add_vector_overlay", false, "Could not access app database: UNIQUE constraint failed: camera_overlay_vector.name");
    await expect.poll(() => toastTexts(page)).toEqual([
      "Failed to add vector overlay",
      "Could not access app database: UNIQUE constraint failed: camera_overlay_vector.name",
    ]);
    expect(await newName(page).inputValue()).toBe("  Cross  ");
    await page.locator("li[data-state=open]").evaluate((e) => Promise.all(e.getAnimations().map((a) => a.finished)));
    await page.screenshot({ path: artifactPath("settings-camera-tab-add-refused.png") });

    await newName(page).fill(" Cross 2 ");
    await page.getByRole("button", { name: "Add Vector" }).click();
    await backEnd.answer("add_vector_overlay", true, 3);
    await expect.poll(() => newName(page).inputValue()).toBe("");
    expect(await newSource(page).inputValue()).toBe("");
    expect(await payloads(backEnd, "add_vector_overlay")).toEqual([
      { name: "Cross", vectorSrc: CROSS_SRC },
      { name: "Cross 2", vectorSrc: CROSS_SRC },
    ]);
  });

  it("cards: selection, edits kept in their buffer and sent with Enabled and Save, removal", async () => {
    const { page, backEnd } = await openCameraTab();
    await card(page, "Cross").getByRole("button", { name: "Selected" }).click();
    await card(page, "Grid").getByRole("button", { name: "Select" }).click();
    expect(await payloads(backEnd, "set_selected_vector")).toEqual([{ vectorId: 1 }, { vectorId: 2 }]);

    await card(page, "Grid").getByLabel("Vector name").fill("Grid 2");
    await card(page, "Grid").getByRole("checkbox", { name: "Enabled" }).click();
    // The stored flag stays until the back end's event.
    expect(await card(page, "Grid").getByRole("checkbox", { name: "Enabled" }).isChecked()).toBe(false);
    await card(page, "Cross").getByLabel("SVG source").fill("  untrimmed  ");
    await card(page, "Cross").getByRole("button", { name: "Save" }).click();
    expect(await payloads(backEnd, "update_vector_overlay")).toEqual([
      { id: 2, name: "Grid 2", vectorSrc: GRID_SRC, enabled: true },
      { id: 1, name: "Cross", vectorSrc: "  untrimmed  ", enabled: true },
    ]);

    // A later stored change does not rewrite an edited buffer; a vector that leaves the list loses its buffer.
    const state = overlay();
    await backEnd.emit("camera-overlay-state-updated", { ...state, vectors: [{ ...state.vectors[0], name: "Renamed" }] });
    await expect.poll(() => page.getByRole("listitem").count()).toBe(1);
    expect(await card(page, "Renamed").getByLabel("SVG source").inputValue()).toBe("  untrimmed  ");
    expect(await card(page, "Renamed").getByLabel("Vector name").inputValue()).toBe("Cross");

    await page.getByRole("button", { name: "Remove Renamed" }).click();
    expect(await payloads(backEnd, "remove_vector_overlay")).toEqual([{ id: 1 }]);
  });
});
