// The settings dialog of the built main page in Chromium with a scripted back end: who may open it,
// the device row with its polling channels, connecting and autoconfiguring, the units, the feature
// switches and the linear correction fields. The page's timers run on Playwright's clock.
import type { Locator, Page } from "playwright-core";
import { describe, expect, it } from "vitest";

import { artifactPath, paletteColor, type OpenedPage } from "./support/browser";
import type { BackEnd } from "./support/scripted-back-end";
import { servedPages } from "./support/served-pages";

const MAIN_WINDOW = { width: 1280, height: 800 };
const CLOCK_START = Date.UTC(2026, 0, 1);

const LUNET = { type: "lunetV3", comPort: "/dev/ttyUSB0", baudRate: "b115200", fwVersion: "3.1" };
const VORNIX = { type: "vornixV3", comPort: "/dev/ttyACM0", baudRate: "b9600", fwVersion: "2.0.4" };
const LUNET_LABEL = "Lunet v3 (fw: 3.1) @/dev/ttyUSB0";
const VORNIX_LABEL = "Vornix v3 (fw: 2.0.4) @/dev/ttyACM0";
const ADMIN = { username: "ada", role: "admin" };
const USERS = [ADMIN, { username: "u", role: "user" }];

const pages = servedPages();

interface Main extends OpenedPage {
  consoleErrors: string[];
}

async function openMain(): Promise<Main> {
  const result = await pages.open("/index.html", MAIN_WINDOW, {
    beforeLoad: async (page) => {
      await page.clock.install({ time: CLOCK_START });
      await page.clock.pauseAt(CLOCK_START + 60_000);
    },
  });
  const consoleErrors: string[] = [];
  result.page.on("console", (message) => {
    if (message.type() === "error") consoleErrors.push(message.text());
  });
  await result.backEnd.waitForInvocation("request_all_state");
  await result.page.getByText("X:").waitFor();
  return { ...result, consoleErrors };
}

const dialog = (page: Page) => page.getByRole("dialog", { name: "Settings" });
const deviceSelect = (page: Page) => page.getByRole("combobox", { name: "Device" });
const button = (page: Page, name: string) => dialog(page).getByRole("button", { name, exact: true });
const toasts = (page: Page) => page.getByRole("region", { name: "Notifications (F8)" }).locator("li[data-state=open]");
const statusLine = (page: Page) => page.getByRole("status", { name: "Autoconfigure status" });

async function openSettings(page: Page): Promise<void> {
  await page.getByRole("button", { name: "Open Settings" }).click();
  await dialog(page).waitFor();
}

interface Poll {
  onRefresh: string;
  onError: string;
}

async function polls(backEnd: BackEnd): Promise<Poll[]> {
  return (await backEnd.invocations("poll_available_ports")).map((m) => m.payload as Poll);
}

const idOf = (channel: string) => Number(channel.replace("__CHANNEL__:", ""));

async function stoppedIds(backEnd: BackEnd): Promise<number[]> {
  return (await backEnd.invocations("stop_task")).map((m) => (m.payload as { id: number }).id);
}

async function optionLabels(page: Page): Promise<string[]> {
  return deviceSelect(page).locator("option:not([hidden])").allTextContents();
}

/** The text the select shows: the selected entry's label, or the placeholder. */
function shownInSelect(page: Page): Promise<string> {
  return deviceSelect(page).evaluate((e) => {
    const select = e as HTMLSelectElement;
    return select.options[select.selectedIndex]?.textContent ?? "";
  });
}

async function screenshot(page: Page, name: string): Promise<void> {
  await page.screenshot({ path: artifactPath(name) });
}

describe("settings button", () => {
  it.each<[string, boolean, unknown, string, boolean]>([
    ["user management off", false, null, "Open Settings", true],
    ["nobody logged in", true, null, "Admin user must be logged in to access system settings", false],
    ["a user logged in", true, { username: "u", role: "user" }, "Admin user must be logged in to access system settings", false],
    ["an administrator logged in", true, ADMIN, "Open Settings", true],
  ])("with %s", async (name, userManagement, user, label, enabled) => {
    const { page, backEnd } = await openMain();
    await backEnd.emit("users-list-updated", USERS);
    await backEnd.emit("enable-user-management", userManagement);
    await backEnd.emit("current-user-updated", user);
    if (user === null && userManagement) {
      // The log-in dialog covers the window then; the button behind it is still the refusing one.
      const hidden = page.getByRole("button", { name: label, includeHidden: true });
      await hidden.waitFor({ state: "attached" });
      expect(await hidden.isEnabled()).toBe(false);
      await page.getByRole("dialog").waitFor();
      await backEnd.emit("enable-user-management", false);
      await page.getByRole("button", { name: "Open Settings" }).waitFor();
      await backEnd.emit("current-user-updated", { username: "u", role: "user" });
      await backEnd.emit("enable-user-management", true);
    }
    const gear = page.getByRole("button", { name: label });
    await gear.waitFor();
    expect(await gear.isEnabled()).toBe(enabled);
    await gear.locator("..").hover();
    await page.clock.runFor(700);
    await expect.poll(() => page.getByRole("tooltip").textContent()).toBe(label);
    if (name === "nobody logged in") await screenshot(page, "settings-button-disabled.png");
    if (enabled) {
      await gear.click();
      await dialog(page).waitFor();
    }
  });
});

describe("dialog frame", () => {
  it("shows the System tab and the version, and closes by Close, Escape and a click outside", async () => {
    const { page } = await openMain();
    await openSettings(page);
    expect(await dialog(page).getByRole("tab").allTextContents()).toEqual(["System", "Camera"]);
    expect(await dialog(page).getByText("v1.2.5").isVisible()).toBe(true);
    const box = (await dialog(page).boundingBox())!;
    expect(box.width).toBeGreaterThanOrEqual(768);
    expect(box.height).toBeGreaterThanOrEqual(MAIN_WINDOW.height / 2);
    expect(box.height).toBeLessThanOrEqual(MAIN_WINDOW.height * 0.9);

    await button(page, "Close").click();
    await dialog(page).waitFor({ state: "detached" });
    await openSettings(page);
    await page.keyboard.press("Escape");
    await dialog(page).waitFor({ state: "detached" });
    await openSettings(page);
    // The dialog starts watching for outside clicks a moment after it opens.
    await page.clock.runFor(10);
    await page.mouse.click(5, 5);
    await dialog(page).waitFor({ state: "detached" });
  });

  it("lays out the System tab: device bar on top, the groups with their titles and labels, the correction table", async () => {
    const { page } = await openMain();
    await openSettings(page);
    const groups = await dialog(page)
      .locator("fieldset")
      .evaluateAll((sets) =>
        sets.map((set) => [set.querySelector("legend")?.textContent, ...[...set.querySelectorAll("label")].map((l) => l.textContent)]),
      );
    expect(groups).toEqual([
      ["Units:", "Inches", "Millimeters"],
      ["Precision:", "1 DP", "2 DP", "3 DP"],
      ["User Management:", "Enabled", "Disabled"],
      ["2D Calibration:", "Enabled", "Disabled"],
      ["Free Skew Correction:", "Enabled", "Disabled"],
      ["X Only Operation:", "Enabled", "Disabled"],
    ]);
    const table = dialog(page).getByRole("group", { name: "Linear Correction" });
    expect(await table.locator("label").allTextContents()).toEqual([
      "X Datum Preset",
      "X Scale Factor",
      "Y Datum Preset",
      "Y Scale Factor",
    ]);
    expect(await table.locator("input").evaluateAll((inputs) => inputs.map((i) => (i as HTMLInputElement).placeholder))).toEqual([
      "0.000",
      "1.00000",
      "0.000",
      "1.00000",
    ]);
    expect(await shownInSelect(page)).toBe("Select Teravane device");
    expect(await dialog(page).getByRole("group", { name: "Device connection" }).getByRole("button").allTextContents()).toEqual([
      "Connect",
      "Auto-Configure",
    ]);
    // The device bar stands above the two columns, the autoconfigure line below them.
    const bar = (await dialog(page).getByRole("group", { name: "Device connection" }).boundingBox())!;
    const units = (await dialog(page).locator("fieldset").first().boundingBox())!;
    const line = (await statusLine(page).boundingBox())!;
    const skew = (await dialog(page).locator("fieldset").nth(4).boundingBox())!;
    const xOnly = (await dialog(page).locator("fieldset").last().boundingBox())!;
    expect(bar.y + bar.height).toBeLessThanOrEqual(units.y);
    expect(xOnly.x).toBeGreaterThan(units.x + units.width);
    expect(line.y).toBeGreaterThanOrEqual(skew.y + skew.height);
    expect(line.width).toBe(320);
  });

  it("gives way when user management is switched on, and returns for an administrator", async () => {
    const { page, backEnd } = await openMain();
    await backEnd.emit("users-list-updated", USERS);
    await openSettings(page);
    await backEnd.emit("enable-user-management", true);
    await dialog(page).waitFor({ state: "detached" });
    await backEnd.emit("current-user-updated", { username: "u", role: "user" });
    await page.getByRole("button", { name: "Admin user must be logged in to access system settings" }).waitFor();
    expect(await dialog(page).count()).toBe(0);
    await backEnd.emit("current-user-updated", ADMIN);
    await dialog(page).waitFor();
  });
});

describe("device row", () => {
  it("polls while shown: fills the select, selects the default device, restarts on a new selection, stops on close", async () => {
    const { page, backEnd, consoleErrors } = await openMain();
    await backEnd.emit("connected-device-changed", { connectedDevice: null, defaultDevice: LUNET.comPort });
    await openSettings(page);
    await backEnd.waitForInvocation("poll_available_ports");
    const [first] = await polls(backEnd);
    expect(first.onRefresh).toMatch(/^__CHANNEL__:\d+$/);
    expect(first.onError).toMatch(/^__CHANNEL__:\d+$/);
    expect(first.onError).not.toBe(first.onRefresh);

    // Before the first list: only the bare default port, which is not a selection.
    expect(await optionLabels(page)).toEqual([LUNET.comPort]);
    expect(await shownInSelect(page)).toBe("Select Teravane device");

    await backEnd.sendOnChannel(first.onRefresh, [VORNIX, LUNET]);
    await expect.poll(() => optionLabels(page)).toEqual([VORNIX_LABEL, LUNET_LABEL]);
    await expect.poll(() => shownInSelect(page)).toBe(LUNET_LABEL);
    // The selection changed: the poll is started anew.
    await backEnd.waitForInvocation("poll_available_ports", 2);
    expect(await stoppedIds(backEnd)).toEqual([idOf(first.onRefresh)]);
    await screenshot(page, "settings-system-idle.png");

    await deviceSelect(page).selectOption(VORNIX.comPort);
    await backEnd.waitForInvocation("poll_available_ports", 3);
    const [, second, third] = await polls(backEnd);
    expect(await stoppedIds(backEnd)).toEqual([idOf(first.onRefresh), idOf(second.onRefresh)]);
    expect(await shownInSelect(page)).toBe(VORNIX_LABEL);

    // A later list does not take the operator's choice away.
    await backEnd.sendOnChannel(third.onRefresh, [VORNIX, LUNET]);
    await backEnd.emit("units-updated", "inches2Dp");
    await page.clock.runFor(100);
    expect(await shownInSelect(page)).toBe(VORNIX_LABEL);

    await backEnd.sendOnChannel(third.onError, "Permission denied: /dev/ttyS0");
    await expect.poll(() => toasts(page).locator("div.grid > div").allTextContents()).toEqual([
      "Device Ports Error",
      "Failed to retrieve available device ports:\nPermission denied: /dev/ttyS0",
    ]);
    expect(await toasts(page).evaluate((e) => getComputedStyle(e).backgroundColor)).toBe("rgb(255, 255, 255)");
    expect(consoleErrors).toContain("Error occurred: Permission denied: /dev/ttyS0");
    await screenshot(page, "settings-ports-error.png");

    await button(page, "Close").click();
    await expect.poll(() => stoppedIds(backEnd)).toEqual([first, second, third].map((p) => idOf(p.onRefresh)));
    expect(await polls(backEnd)).toHaveLength(3);
  });

  it("with nothing detected and no default device offers nothing, and Connect sends nothing", async () => {
    const { page, backEnd } = await openMain();
    await openSettings(page);
    await backEnd.waitForInvocation("poll_available_ports");
    const [poll] = await polls(backEnd);
    await backEnd.sendOnChannel(poll.onRefresh, []);
    await page.clock.runFor(100);
    expect(await optionLabels(page)).toEqual([]);
    expect(await shownInSelect(page)).toBe("Select Teravane device");
    await button(page, "Connect").click();
    await page.clock.runFor(100);
    expect(await backEnd.invocations("connect")).toHaveLength(0);
    expect(await backEnd.invocations("stop_task")).toHaveLength(0);
    expect(await button(page, "Auto-Configure").isEnabled()).toBe(false);
  });

  it("connects: stops the poll, waits for it, then connects; connected shows Disconnect and Auto-Configure", async () => {
    const { page, backEnd } = await openMain();
    await openSettings(page);
    await backEnd.waitForInvocation("poll_available_ports");
    const [first] = await polls(backEnd);
    await backEnd.sendOnChannel(first.onRefresh, [LUNET, VORNIX]);
    await expect.poll(() => optionLabels(page)).toEqual([LUNET_LABEL, VORNIX_LABEL]);
    await deviceSelect(page).selectOption(LUNET.comPort);
    await backEnd.waitForInvocation("poll_available_ports", 2);
    const [, second] = await polls(backEnd);

    await button(page, "Connect").click();
    await expect.poll(() => stoppedIds(backEnd)).toEqual([idOf(first.onRefresh), idOf(second.onRefresh)]);
    expect(await backEnd.invocations("connect")).toHaveLength(0);
    expect(await button(page, "Connect").isEnabled()).toBe(false);
    expect(await deviceSelect(page).isEnabled()).toBe(false);
    await backEnd.answer("stop_task", true, null);
    await backEnd.answer("stop_task", true, null);
    await backEnd.waitForInvocation("connect");
    expect((await backEnd.invocations("connect")).map((m) => m.payload)).toEqual([{ comPort: LUNET.comPort }]);
    await screenshot(page, "settings-connecting.png");

    await backEnd.emit("connected-device-changed", { connectedDevice: LUNET, defaultDevice: LUNET.comPort });
    await backEnd.answer("connect", true, null);
    await button(page, "Disconnect").waitFor();
    expect(await button(page, "Disconnect").isEnabled()).toBe(true);
    expect(await button(page, "Auto-Configure").isEnabled()).toBe(true);
    expect(await deviceSelect(page).isEnabled()).toBe(false);
    expect(await optionLabels(page)).toEqual([LUNET_LABEL]);
    expect(await shownInSelect(page)).toBe(LUNET_LABEL);
    await page.clock.runFor(100);
    expect(await polls(backEnd)).toHaveLength(2);
    await screenshot(page, "settings-connected.png");

    // Disconnected again: polling resumes and the default device is selected once it is listed.
    await button(page, "Disconnect").click();
    await backEnd.waitForInvocation("disconnect");
    await backEnd.emit("connected-device-changed", { connectedDevice: null, defaultDevice: LUNET.comPort });
    await button(page, "Connect").waitFor();
    await backEnd.waitForInvocation("poll_available_ports", 3);
    const third = (await polls(backEnd))[2];
    await backEnd.sendOnChannel(third.onRefresh, [VORNIX, LUNET]);
    await expect.poll(() => shownInSelect(page)).toBe(LUNET_LABEL);
    expect(await deviceSelect(page).isEnabled()).toBe(true);
  });

  it("opening with a device connected shows it, and polls nothing", async () => {
    const { page, backEnd } = await openMain();
    await backEnd.emit("connected-device-changed", { connectedDevice: VORNIX, defaultDevice: VORNIX.comPort });
    await openSettings(page);
    await button(page, "Disconnect").waitFor();
    expect(await shownInSelect(page)).toBe(VORNIX_LABEL);
    expect(await deviceSelect(page).isEnabled()).toBe(false);
    await page.clock.runFor(100);
    expect(await polls(backEnd)).toHaveLength(0);
    await button(page, "Close").click();
    await dialog(page).waitFor({ state: "detached" });
    expect(await backEnd.invocations("stop_task")).toHaveLength(0);
  });

  async function startConnect(page: Page, backEnd: BackEnd): Promise<void> {
    await openSettings(page);
    await backEnd.waitForInvocation("poll_available_ports");
    const [first] = await polls(backEnd);
    await backEnd.sendOnChannel(first.onRefresh, [LUNET]);
    await expect.poll(() => optionLabels(page)).toEqual([LUNET_LABEL]);
    await deviceSelect(page).selectOption(LUNET.comPort);
    await backEnd.waitForInvocation("poll_available_ports", 2);
    await button(page, "Connect").click();
    await backEnd.waitForInvocation("stop_task", 2);
    await backEnd.answer("stop_task", true, null);
    await backEnd.answer("stop_task", true, null);
    await backEnd.waitForInvocation("connect");
  }

  async function expectUsableAgain(page: Page, backEnd: BackEnd): Promise<void> {
    await expect.poll(() => button(page, "Connect").isEnabled()).toBe(true);
    expect(await deviceSelect(page).isEnabled()).toBe(true);
    expect(await shownInSelect(page)).toBe(LUNET_LABEL);
    await backEnd.waitForInvocation("poll_available_ports", 3);
  }

  it("a rejected connect makes the row usable again, resumes polling and says why", async () => {
    const { page, backEnd } = await openMain();
    await startConnect(page, backEnd);
    await backEnd.answer("connect", false, "Device port not found");
    await expectUsableAgain(page, backEnd);
    await expect.poll(() => toasts(page).locator("div.grid > div").allTextContents()).toEqual([
      "Could not connect to Teravane hardware.",
      "Device port not found",
    ]);
    await screenshot(page, "settings-connect-rejected.png");
  });

  it("a connection the back end could not open makes the row usable again and resumes polling", async () => {
    const { page, backEnd } = await openMain();
    await startConnect(page, backEnd);
    await backEnd.answer("connect", true, null);
    await page.clock.runFor(100);
    expect(await button(page, "Connect").isEnabled()).toBe(false);
    await backEnd.emit("hardware-error", { type: "lunetConnectionFailed" });
    await expectUsableAgain(page, backEnd);
    await expect.poll(() => toasts(page).locator("div.grid > div").allTextContents()).toEqual([
      "Could not connect to Teravane hardware.",
      "The Lunet receiver could not be connected",
    ]);
  });
});

describe("autoconfigure", () => {
  it("starts it, shows each prompt and the completion in green for a minute; a later prompt outlives that minute", async () => {
    const { page, backEnd } = await openMain();
    await backEnd.emit("connected-device-changed", { connectedDevice: LUNET, defaultDevice: LUNET.comPort });
    await openSettings(page);
    expect(await statusLine(page).textContent()).toBe("");
    await button(page, "Auto-Configure").click();
    await backEnd.waitForInvocation("autoconfigure_hardware");
    expect((await backEnd.invocations("autoconfigure_hardware")).map((m) => m.payload)).toEqual([{}]);

    await backEnd.emit("hardware-autoconfigure-message", { type: "pending", message: "Press the learn button on the X Axis transmitter" });
    await expect.poll(() => statusLine(page).textContent()).toBe("Press the learn button on the X Axis transmitter");
    await screenshot(page, "settings-autoconfigure-pending.png");

    await backEnd.emit("hardware-autoconfigure-message", { type: "success" });
    await expect.poll(() => statusLine(page).textContent()).toBe("Configuration complete");
    const green = await paletteColor(page, "green-600");
    expect(await statusLine(page).getByText("Configuration complete").evaluate((e) => getComputedStyle(e).color)).toBe(green);
    await screenshot(page, "settings-autoconfigure-success.png");

    await page.clock.runFor(30_000);
    await backEnd.emit("hardware-autoconfigure-message", { type: "pending", message: "Press the learn button on the Y Axis transmitter" });
    await expect.poll(() => statusLine(page).textContent()).toBe("Press the learn button on the Y Axis transmitter");
    await page.clock.runFor(60_000);
    expect(await statusLine(page).textContent()).toBe("Press the learn button on the Y Axis transmitter");

    await backEnd.emit("hardware-autoconfigure-message", { type: "success" });
    await expect.poll(() => statusLine(page).textContent()).toBe("Configuration complete");
    await page.clock.runFor(59_000);
    expect(await statusLine(page).textContent()).toBe("Configuration complete");
    await page.clock.runFor(1_000);
    await expect.poll(() => statusLine(page).textContent()).toBe("");
  });
});

describe("units and precision", () => {
  const checked = (page: Page, id: string) => page.locator(`input[id="${id}"]`).isChecked();

  it("show the store's units, ask for a change and move only when the back end reports it", async () => {
    const { page, backEnd } = await openMain();
    await openSettings(page);
    expect(await checked(page, "millimeters")).toBe(true);
    expect(await checked(page, "2Dp")).toBe(true);
    expect(await page.locator('input[id="3Dp"]').isEnabled()).toBe(false);

    await page.getByLabel("Inches").click();
    await backEnd.waitForInvocation("set_units");
    expect(await checked(page, "millimeters")).toBe(true);
    await backEnd.answer("set_units", true, null);
    await backEnd.emit("units-updated", "inches3Dp");
    await expect.poll(() => checked(page, "3Dp")).toBe(true);
    expect(await checked(page, "inches")).toBe(true);

    await page.getByLabel("Millimeters").click();
    await backEnd.waitForInvocation("set_units", 2);
    await page.getByLabel("1 DP").click();
    await backEnd.waitForInvocation("set_units", 3);
    expect((await backEnd.invocations("set_units")).map((m) => m.payload)).toEqual([
      { units: "inches2Dp" },
      { units: "millimeters2Dp" },
      { units: "inches1Dp" },
    ]);

    await backEnd.answer("set_units", false, "Could not access app database: disk I/O error");
    await expect.poll(() => toasts(page).locator("div.grid > div").allTextContents()).toEqual([
      "Failed to set system units",
      "Could not access app database: disk I/O error",
    ]);
    expect(await toasts(page).getAttribute("class")).toContain("destructive");
  });
});

describe("2D Calibration tab", () => {
  it("stands the instructions to the right of the fields in the dialog", async () => {
    const { page, backEnd } = await openMain();
    await backEnd.emit("enable-nonlinear-correction", true);
    await backEnd.emit("non-linear-correction-updated", { referenceDistance: 127, xRange: 3048, yRange: 2032, countCalibrationPoints: [] });
    await openSettings(page);
    await dialog(page).getByRole("tab", { name: "2D Calibration" }).click();
    const instructions = dialog(page).getByRole("list", { name: "Instructions" });
    expect(await instructions.getByRole("listitem").allTextContents()).toEqual([
      "Ensure the gauge is datumed to the intersection of the fixed fences.",
      "Find each point on the plane using gauge blocks, and click the matching dot to record the calibration point.",
      "Each point must be within 2% of the calibration increment, or it will be rejected.",
      "Once calibration is complete, use the export button to save the calibration to a file.",
    ]);
    const list = (await instructions.boundingBox())!;
    for (const id of ["2d-calibration-index", "2d-area-horizontal", "2d-area-vertical"]) {
      const box = (await page.locator(`[id="${id}"]`).boundingBox())!;
      expect(list.x).toBeGreaterThanOrEqual(box.x + box.width);
      expect(list.y).toBeLessThan(box.y + box.height); // beside the fields, not below them
    }
    await screenshot(page, "settings-calibration-tab.png");
  });
});

describe("feature switches", () => {
  it.each<[string, string, string]>([
    ["user_management", "set_enable_user_management", "enable-user-management"],
    ["2d", "set_enable_nonlinear_correction", "enable-nonlinear-correction"],
    ["skew", "set_enable_skew_correction", "enable-skew-correction"],
    ["x_only_operation", "set_enable_x_only_operation", "enable-x-only-operation"],
  ])("%s asks %s and mirrors %s", async (prefix, command, event) => {
    const { page, backEnd } = await openMain();
    await openSettings(page);
    const enabled = page.locator(`input[id="${prefix}_enabled"]`);
    expect(await page.locator(`input[id="${prefix}_disabled"]`).isChecked()).toBe(true);
    await enabled.click();
    await backEnd.waitForInvocation(command);
    expect((await backEnd.invocations(command)).map((m) => m.payload)).toEqual([{ enabled: true }]);
    expect(await enabled.isChecked()).toBe(false);
    if (prefix === "user_management") return; // switching it on takes the dialog away
    await backEnd.emit(event, true);
    await expect.poll(() => enabled.isChecked()).toBe(true);
    await page.locator(`input[id="${prefix}_disabled"]`).click();
    await backEnd.waitForInvocation(command, 2);
    expect((await backEnd.invocations(command)).map((m) => m.payload)).toEqual([{ enabled: true }, { enabled: false }]);
  });

  it("x-only operation disables 2D and skew, hides the Y rows, and Datum then sends only datum_x", async () => {
    const { page, backEnd } = await openMain();
    await openSettings(page);
    expect(await button(page, "Datum").isEnabled()).toBe(false);
    await backEnd.emit("connected-device-changed", { connectedDevice: LUNET, defaultDevice: LUNET.comPort });
    await expect.poll(() => button(page, "Datum").isEnabled()).toBe(true);
    await button(page, "Datum").click();
    await backEnd.waitForInvocation("datum_y");
    expect((await backEnd.invocations("datum_x")).length).toBe(1);

    await backEnd.emit("enable-x-only-operation", true);
    await expect.poll(() => page.locator('input[id="2d_enabled"]').isEnabled()).toBe(false);
    expect(await page.locator('input[id="skew_enabled"]').isEnabled()).toBe(false);
    expect(await page.locator('input[id="skew_disabled"]').isEnabled()).toBe(false);
    expect(await page.locator('input[id="y-preset"]').count()).toBe(0);
    expect(await page.locator('input[id="y-scale"]').count()).toBe(0);
    expect(await page.locator('input[id="x-preset"]').count()).toBe(1);
    await screenshot(page, "settings-x-only.png");
    await button(page, "Datum").click();
    await backEnd.waitForInvocation("datum_x", 2);
    await page.clock.runFor(100);
    expect((await backEnd.invocations("datum_y")).length).toBe(1);
  });
});

describe("linear correction", () => {
  const X = { offset: 1.5, datumPreset: 2, scale: 1.0000049, angleGagePivotDistance: null };
  const Y = { offset: -0.25, datumPreset: 0, scale: 0.99998, angleGagePivotDistance: 90 };

  async function openWithCorrections(): Promise<Main> {
    const main = await openMain();
    await main.backEnd.emit("x-linear-correction-updated", X);
    await main.backEnd.emit("y-linear-correction-updated", Y);
    await main.backEnd.emit("units-updated", "inches2Dp");
    await main.page.waitForFunction(() => true);
    await main.page.clock.runFor(100);
    await openSettings(main.page);
    return main;
  }

  async function typeInto(field: Locator, page: Page, text: string): Promise<void> {
    await field.click();
    await page.keyboard.press("Control+A");
    await page.keyboard.press("Backspace");
    await page.keyboard.type(text);
  }

  const sentX = async (backEnd: BackEnd) => (await backEnd.invocations("set_x_linear_axis_correction")).map((m) => m.payload);
  const sentY = async (backEnd: BackEnd) => (await backEnd.invocations("set_y_linear_axis_correction")).map((m) => m.payload);

  it("shows the stored values with the fields' decimals, in millimetres whatever the units", async () => {
    const { page } = await openWithCorrections();
    expect(await page.locator('input[id="x-preset"]').inputValue()).toBe("2.000");
    expect(await page.locator('input[id="x-scale"]').inputValue()).toBe("1.00000");
    expect(await page.locator('input[id="y-preset"]').inputValue()).toBe("0.000");
    expect(await page.locator('input[id="y-scale"]').inputValue()).toBe("0.99998");
    expect(await page.getByLabel("X Datum Preset").getAttribute("id")).toBe("x-preset");
    expect(await page.getByLabel("Y Scale Factor").getAttribute("id")).toBe("y-scale");
  });

  it("sends every keystroke that leaves a number and again on leaving, with the rest of the axis as stored", async () => {
    const { page, backEnd } = await openWithCorrections();
    // Leaving a field without typing sends what it shows: the stored 1.0000049 becomes 1.
    await page.locator('input[id="x-scale"]').focus();
    await page.locator('input[id="y-scale"]').focus();
    expect(await sentX(backEnd)).toEqual([{ config: { ...X, scale: 1 } }]);

    // Emptying sends the default at once; then each keystroke, then leaving once more.
    await typeInto(page.locator('input[id="x-scale"]'), page, "1.25");
    await page.locator('input[id="y-preset"]').focus();
    await backEnd.waitForInvocation("set_x_linear_axis_correction", 7);
    expect(await page.locator('input[id="x-scale"]').inputValue()).toBe("1.25000");
    expect((await sentX(backEnd)).slice(1)).toEqual([1, 1, 1, 1.2, 1.25, 1.25].map((scale) => ({ config: { ...X, scale } })));
    // Leaving the Y scale sent what it shows.
    expect(await sentY(backEnd)).toEqual([{ config: { ...Y, scale: 0.99998 } }]);
  });

  it("an edit of the other field keeps the first one's unanswered value, and a late event never rewrites the text", async () => {
    const { page, backEnd } = await openWithCorrections();
    await typeInto(page.locator('input[id="x-scale"]'), page, "1.5");
    await typeInto(page.locator('input[id="x-preset"]'), page, "12.3456");
    // The scale's five sends (emptied, 1, 1., 1.5, leaving) are not answered yet, so its value goes
    // along with every one of the preset's.
    const presets = [0, 1, 12, 12, 12.3, 12.34, 12.345, 12.3456];
    expect((await sentX(backEnd)).slice(5)).toEqual(presets.map((datumPreset) => ({ config: { ...X, scale: 1.5, datumPreset } })));

    // The event for an earlier keystroke arrives while the operator is still in the field.
    await backEnd.emit("x-linear-correction-updated", { ...X, scale: 1.5, datumPreset: 12.3 });
    await page.clock.runFor(100);
    expect(await page.locator('input[id="x-preset"]').inputValue()).toBe("12.3456");
    await page.locator('input[id="y-scale"]').focus();
    expect(await page.locator('input[id="x-preset"]').inputValue()).toBe("12.346");
    expect((await sentX(backEnd)).at(-1)).toEqual({ config: { ...X, scale: 1.5, datumPreset: 12.3456 } });
  });

  it("a keystroke that leaves no number is refused: the field keeps its text", async () => {
    const { page, backEnd } = await openWithCorrections();
    // The sign cannot start an empty field; it goes in front of the digits afterwards.
    await typeInto(page.locator('input[id="x-preset"]'), page, "-3.5.");
    expect(await page.locator('input[id="x-preset"]').inputValue()).toBe("3.5");
    await page.keyboard.press("Home");
    await page.keyboard.type("-");
    expect(await page.locator('input[id="x-preset"]').inputValue()).toBe("-3.5");
    await screenshot(page, "settings-linear-typing.png");
    const presets = (await sentX(backEnd)).map((m) => (m as { config: { datumPreset: number } }).config.datumPreset);
    expect(presets).toEqual([0, 3, 3, 3.5, -3.5]);
  });

  it("a rejected change shows why", async () => {
    const { page, backEnd } = await openWithCorrections();
    await typeInto(page.locator('input[id="y-preset"]'), page, "5");
    await backEnd.waitForInvocation("set_y_linear_axis_correction", 2);
    expect(await sentY(backEnd)).toEqual([{ config: { ...Y, datumPreset: 0 } }, { config: { ...Y, datumPreset: 5 } }]);
    await backEnd.answer("set_y_linear_axis_correction", false, "Could not access app database: disk I/O error");
    await expect.poll(() => toasts(page).locator("div.grid > div").allTextContents()).toEqual([
      "Error",
      "Failed to update linear correction: Could not access app database: disk I/O error",
    ]);
    expect(await toasts(page).getAttribute("class")).toContain("destructive");
  });
});
