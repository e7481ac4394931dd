// The built main page in Chromium with a scripted back end: which gate covers the window for each
// user-management state, the log-in and first-administrator dialogs with their messages, the
// digest sent in place of a PIN, and the log-out button.
import type { ConsoleMessage, Locator, Page } from "playwright-core";
import { afterEach, describe, expect, it } from "vitest";

import { artifactPath, type OpenedPage } from "./support/browser";
import { servedPages } from "./support/served-pages";

const MAIN_WINDOW = { width: 1280, height: 720 };
const CLOCK_START = Date.UTC(2026, 0, 1);

// printf '%s' PIN | sha256sum
const PIN = "Zq-7 secret";
const PIN_DIGEST = "c0f484b4b251bd444c47961d18089b0aa6f5efb8a9fde78c67de36092f7dfa1a";
const EMPTY_DIGEST = "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855";

const ALICE = { username: "alice", role: "admin" };
const BOB = { username: "bob", role: "user" };

const pages = servedPages();
let consoleLogs: string[][] = [];

afterEach(() => {
  // Neither the typed PIN nor its digest is ever written to the console.
  for (const logs of consoleLogs) {
    expect(logs.filter((text) => text.includes(PIN) || text.includes(PIN_DIGEST))).toEqual([]);
  }
  consoleLogs = [];
});

/** The main page after its state refresh, with user management in the given state. */
async function openMain(state: { enabled: boolean; users: unknown[]; current: unknown }): Promise<OpenedPage> {
  const result = await pages.open("/index.html", MAIN_WINDOW, {
    beforeLoad: async (page) => {
      await page.clock.install({ time: CLOCK_START });
      await page.clock.pauseAt(CLOCK_START + 60_000);
    },
  });
  const logs: string[] = [];
  result.page.on("console", (message: ConsoleMessage) => logs.push(message.text()));
  consoleLogs.push(logs);
  await result.backEnd.waitForInvocation("request_all_state");
  await result.page.getByText("X:").waitFor();
  await result.backEnd.emit("enable-user-management", state.enabled);
  await result.backEnd.emit("users-list-updated", state.users);
  await result.backEnd.emit("current-user-updated", state.current);
  return result;
}

const dialog = (page: Page) => page.getByRole("dialog");
const message = (page: Page) => dialog(page).getByRole("alert");
// While a gate shows, everything behind it is hidden from assistive technology.
const logoutButton = (page: Page) => page.locator("button[aria-label='Log Out']");

async function dialogTitle(page: Page): Promise<string | null> {
  return (await dialog(page).count()) === 0 ? null : dialog(page).getByRole("heading").textContent();
}

describe("access gate", () => {
  it("follows user management, the user list and the current user", async () => {
    const { page, backEnd } = await openMain({ enabled: false, users: [ALICE], current: null });
    const cases: { name: string; enabled: boolean; users: unknown[]; current: unknown; title: string | null; logout: "absent" | "disabled" | "enabled" }[] = [
      { name: "off, with users", enabled: false, users: [ALICE], current: null, title: null, logout: "absent" },
      { name: "on, no user, a stale current user", enabled: true, users: [], current: ALICE, title: "Add Users", logout: "enabled" },
      { name: "on, no user", enabled: true, users: [], current: null, title: "Add Users", logout: "disabled" },
      { name: "on, users, nobody logged in", enabled: true, users: [ALICE, BOB], current: null, title: "Secure Access Required", logout: "disabled" },
      { name: "on, a plain user logged in", enabled: true, users: [ALICE, BOB], current: BOB, title: null, logout: "enabled" },
      { name: "on, logged out again", enabled: true, users: [ALICE, BOB], current: null, title: "Secure Access Required", logout: "disabled" },
      { name: "off again", enabled: false, users: [ALICE, BOB], current: null, title: null, logout: "absent" },
    ];
    for (const c of cases) {
      await backEnd.emit("enable-user-management", c.enabled);
      await backEnd.emit("users-list-updated", c.users);
      await backEnd.emit("current-user-updated", c.current);
      await expect.poll(() => dialogTitle(page), { message: c.name }).toBe(c.title);
      const logout = logoutButton(page);
      const shown = (await logout.count()) === 0 ? "absent" : (await logout.isDisabled()) ? "disabled" : "enabled";
      expect(shown, c.name).toBe(c.logout);
    }
  });

  it.each([
    ["first-administrator", [] as unknown[]],
    ["log-in", [ALICE]],
  ])("keeps the %s dialog up against Escape and clicks outside, and offers no close control", async (_, users) => {
    const { page } = await openMain({ enabled: true, users, current: null });
    await dialog(page).waitFor();
    await page.keyboard.press("Escape");
    await page.mouse.click(5, 5);
    await page.mouse.click(MAIN_WINDOW.width - 5, MAIN_WINDOW.height - 5);
    expect(await dialog(page).count()).toBe(1);
    expect(await dialog(page).getByRole("button", { name: "Close" }).count()).toBe(0);
    // The overlay covers the whole window.
    const overlay = await page.locator("[data-slot=dialog-overlay]").boundingBox();
    expect(overlay).toEqual({ x: 0, y: 0, ...MAIN_WINDOW });
  });
});

describe("log-in dialog", () => {
  const nameSelect = (page: Page) => dialog(page).getByRole("combobox", { name: "Name" });
  const pinField = (page: Page) => dialog(page).getByPlaceholder("Enter PIN");

  it("offers the users in list order and asks for a name before it sends anything", async () => {
    const { page, backEnd } = await openMain({ enabled: true, users: [BOB, ALICE], current: null });
    await dialog(page).waitFor();
    expect(await dialog(page).getByRole("heading").textContent()).toBe("Secure Access Required");
    expect(await dialog(page).getByText("Please select your name and enter your PIN to continue.").count()).toBe(1);
    expect(await nameSelect(page).locator("option:not([hidden])").allTextContents()).toEqual(["bob", "alice"]);
    expect(await nameSelect(page).locator("option:checked").textContent()).toBe("Select your name");
    expect(await pinField(page).getAttribute("type")).toBe("password");
    expect(await pinField(page).getAttribute("name")).toBe("operator password");

    await pinField(page).fill(PIN);
    await dialog(page).getByRole("button", { name: "Log In" }).click();
    await expect.poll(() => message(page).textContent()).toBe("Please select a name");
    expect(await backEnd.invocations("user_authenticate")).toEqual([]);
    const box = await dialog(page).boundingBox();
    expect(box!.width).toBeLessThanOrEqual(28 * 16);
    await page.screenshot({ path: artifactPath("access-login.png") });
  });

  it("sends the digest of the PIN and shows each outcome, keeping the name and the PIN after a failure", async () => {
    const { page, backEnd } = await openMain({ enabled: true, users: [ALICE, BOB], current: null });
    await nameSelect(page).selectOption("bob");
    await pinField(page).fill(PIN);
    const outcomes: [boolean, unknown, string][] = [
      [true, "UserNotFound", "User not found"],
      [true, "PasswordIncorrect", "Incorrect PIN"],
      [true, "Locked", "Unknown Error"],
      [false, "User management is disabled", "User management is disabled"],
    ];
    for (const [index, [ok, value, text]] of outcomes.entries()) {
      // Enter in the PIN field submits as the button does.
      if (index % 2 === 0) await pinField(page).press("Enter");
      else await dialog(page).getByRole("button", { name: "Log In" }).click();
      await backEnd.waitForInvocation("user_authenticate", index + 1);
      await backEnd.answer("user_authenticate", ok, value);
      await expect.poll(() => message(page).textContent(), { message: String(value) }).toBe(text);
      expect(await nameSelect(page).inputValue()).toBe("bob");
      expect(await pinField(page).inputValue()).toBe(PIN);
    }
    const sent = (await backEnd.invocations("user_authenticate")).map((m) => m.payload);
    expect(sent).toEqual(outcomes.map(() => ({ username: "bob", password: PIN_DIGEST })));
    // The typed PIN itself never crosses the bridge.
    expect(JSON.stringify(await backEnd.posted())).not.toContain(PIN);
    await page.screenshot({ path: artifactPath("access-login-incorrect-pin.png") });
  });

  it("digests an empty PIN too, and clears the dialog on success before the gate lifts", async () => {
    const { page, backEnd } = await openMain({ enabled: true, users: [ALICE], current: null });
    await nameSelect(page).selectOption("alice");
    await dialog(page).getByRole("button", { name: "Log In" }).click();
    await backEnd.waitForInvocation("user_authenticate");
    await backEnd.answer("user_authenticate", true, "PasswordIncorrect");
    await expect.poll(() => message(page).textContent()).toBe("Incorrect PIN");

    await pinField(page).fill(PIN);
    await pinField(page).press("Enter");
    await backEnd.waitForInvocation("user_authenticate", 2);
    await backEnd.answer("user_authenticate", true, "Success");
    await expect.poll(() => message(page).count()).toBe(0);
    expect(await nameSelect(page).inputValue()).toBe("");
    expect(await pinField(page).inputValue()).toBe("");
    expect((await backEnd.invocations("user_authenticate")).map((m) => m.payload)).toEqual([
      { username: "alice", password: EMPTY_DIGEST },
      { username: "alice", password: PIN_DIGEST },
    ]);

    await backEnd.emit("current-user-updated", ALICE);
    await expect.poll(() => dialog(page).count()).toBe(0);
  });
});

describe("first-administrator dialog", () => {
  const field = (page: Page, id: string): Locator => dialog(page).locator(`#${id}`);
  async function fill(page: Page, username: string, pin: string, confirmation = pin): Promise<void> {
    await field(page, "username").fill(username);
    await field(page, "password").fill(pin);
    await field(page, "confirmPassword").fill(confirmation);
  }

  it("checks the name and the PIN in order, with an admin box ticked and fixed", async () => {
    const { page, backEnd } = await openMain({ enabled: true, users: [], current: null });
    await dialog(page).waitFor();
    expect(await dialog(page).getByText("Please create an admin user, or disable user management").count()).toBe(1);
    expect(await field(page, "isAdmin").isChecked()).toBe(true);
    expect(await field(page, "isAdmin").isDisabled()).toBe(true);
    expect(await field(page, "username").getAttribute("placeholder")).toBe("Enter username");
    expect(await field(page, "password").getAttribute("type")).toBe("password");
    expect(await field(page, "confirmPassword").getAttribute("type")).toBe("password");

    const cases: [string, string, string, string][] = [
      ["ab", "", "", "Username must be at least 3 characters long"],
      ["abc", "12345", "12345", "Password must be at least 6 characters long"],
      // Nothing is trimmed: six spaces are a PIN of six characters.
      ["abc", "      ", "     ", "Passwords do not match"],
      ["abc", "123456", "123457", "Passwords do not match"],
    ];
    for (const [username, pin, confirmation, text] of cases) {
      await fill(page, username, pin, confirmation);
      await dialog(page).getByRole("button", { name: "Enroll User" }).click();
      await expect.poll(() => message(page).textContent(), { message: `${username}/${pin}` }).toBe(text);
    }
    expect(await backEnd.invocations("add_user")).toEqual([]);
    const box = await dialog(page).boundingBox();
    expect(box!.width).toBeLessThanOrEqual(42 * 16);
    await page.screenshot({ path: artifactPath("access-first-administrator.png") });
  });

  it("enrols an administrator with the PIN's digest and logs them in from the new list", async () => {
    const { page, backEnd } = await openMain({ enabled: true, users: [], current: null });
    await dialog(page).waitFor();
    await fill(page, "alice", PIN);
    // Enter in any field submits the form.
    await field(page, "confirmPassword").press("Enter");
    await backEnd.waitForInvocation("add_user");
    expect((await backEnd.invocations("add_user")).map((m) => m.payload)).toEqual([
      { username: "alice", password: PIN_DIGEST, role: "admin" },
    ]);
    // The back end lists the new user before add_user resolves; the page logs in with the same digest.
    await backEnd.emit("users-list-updated", [ALICE]);
    await backEnd.waitForInvocation("user_authenticate");
    expect((await backEnd.invocations("user_authenticate")).map((m) => m.payload)).toEqual([
      { username: "alice", password: PIN_DIGEST },
    ]);
    await backEnd.answer("add_user", true, null);
    await expect.poll(() => dialogTitle(page)).toBe("Secure Access Required");
    await backEnd.answer("user_authenticate", true, "Success");
    await backEnd.emit("current-user-updated", ALICE);
    await expect.poll(() => dialog(page).count()).toBe(0);
    expect(await logoutButton(page).isEnabled()).toBe(true);
    expect(JSON.stringify(await backEnd.posted())).not.toContain(PIN);
  });

  it("shows a refused enrolment and then logs nobody in when a list arrives", async () => {
    const { page, backEnd } = await openMain({ enabled: true, users: [], current: null });
    await dialog(page).waitFor();
    await fill(page, "alice", PIN);
    await dialog(page).getByRole("button", { name: "Enroll User" }).click();
    await backEnd.waitForInvocation("add_user");
    const refusal = "Current user does not have sufficient role to perform this operation";
    await backEnd.answer("add_user", false, refusal);
    await expect.poll(() => message(page).textContent()).toBe(refusal);
    expect(await dialog(page).getByText("User successfully enrolled!").count()).toBe(0);

    // Somebody else's enrolment lists alice: no automatic log-in follows.
    await backEnd.emit("users-list-updated", [ALICE]);
    await expect.poll(() => dialogTitle(page)).toBe("Secure Access Required");
    expect(await backEnd.invocations("user_authenticate")).toEqual([]);
  });

  it("switches user management off without waiting for the answer", async () => {
    const { page, backEnd } = await openMain({ enabled: true, users: [], current: null });
    await dialog(page).getByRole("button", { name: "Disable User Management" }).click();
    await backEnd.waitForInvocation("set_enable_user_management");
    expect((await backEnd.invocations("set_enable_user_management")).map((m) => m.payload)).toEqual([{ enabled: false }]);
    expect(await backEnd.invocations("add_user")).toEqual([]);
    await backEnd.answer("set_enable_user_management", true, null);
    await backEnd.emit("enable-user-management", false);
    await backEnd.emit("current-user-updated", null);
    await expect.poll(() => dialog(page).count()).toBe(0);
    expect(await logoutButton(page).count()).toBe(0);
  });
});

describe("log-out button", () => {
  const toasts = (page: Page) => page.getByRole("region", { name: "Notifications (F8)" }).locator("li[data-state=open]");

  it("logs out, and the log-in dialog follows the back end's answer", async () => {
    const { page, backEnd } = await openMain({ enabled: true, users: [ALICE], current: ALICE });
    const button = page.getByRole("button", { name: "Log Out" });
    await button.hover();
    await page.clock.runFor(700);
    await expect.poll(() => page.getByRole("tooltip").textContent()).toBe("Log Out");
    expect(await button.locator("svg").evaluate((svg) => [svg.getBoundingClientRect().width, svg.getAttribute("stroke-width")])).toEqual([40, "1.75"]);
    await page.screenshot({ path: artifactPath("access-logout-button.png") });

    await button.click();
    await backEnd.waitForInvocation("user_logout");
    expect((await backEnd.invocations("user_logout")).map((m) => m.payload)).toEqual([{}]);
    await backEnd.emit("current-user-updated", null);
    await backEnd.answer("user_logout", true, null);
    await expect.poll(() => dialogTitle(page)).toBe("Secure Access Required");
  });

  it("reports a refused log-out in a destructive toast", async () => {
    const { page, backEnd } = await openMain({ enabled: true, users: [ALICE], current: ALICE });
    await page.getByRole("button", { name: "Log Out" }).click();
    await backEnd.waitForInvocation("user_logout");
    await backEnd.answer("user_logout", false, "User management is disabled");
    await expect.poll(() => toasts(page).count()).toBe(1);
    expect(await toasts(page).locator("div.grid > div").allTextContents()).toEqual([
      "Error occurred during logout",
      "Failed to log out: User management is disabled",
    ]);
    expect(await toasts(page).evaluate((e) => e.classList.contains("destructive"))).toBe(true);
    expect(await dialog(page).count()).toBe(0);
  });
});
