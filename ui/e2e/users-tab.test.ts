// The "Users" tab in Chromium with a scripted back end, on a test page of its own (the settings
// dialog hosts it in the main page): the list, enrolling, changing a PIN and removing a user.
import type { Page } from "playwright-core";
import { describe, expect, it } from "vitest";

import { artifactPath, type OpenedPage } from "./support/browser";
import { harnessPath } from "./support/harness-build";
import { servedHarness } from "./support/served-pages";

// printf '%s' PIN | sha256sum
const PIN = "Zq-7 secret";
const PIN_DIGEST = "c0f484b4b251bd444c47961d18089b0aa6f5efb8a9fde78c67de36092f7dfa1a";

const ALICE = { username: "alice", role: "admin" };
const BOB = { username: "bob", role: "user" };

const served = servedHarness("users-tab");

async function openUsersTab(users: unknown[]): Promise<OpenedPage> {
  const result = await served.open(harnessPath("users-tab"), { width: 1280, height: 720 });
  // The page posts its listeners before its first render.
  await result.page.getByRole("button", { name: "New User" }).waitFor();
  await result.backEnd.emit("enable-user-management", true);
  await result.backEnd.emit("users-list-updated", users);
  await result.page.getByRole("button", { name: (users[0] as { username: string }).username, exact: true }).waitFor();
  return result;
}

const card = (page: Page, title: string) => page.getByRole("region", { name: title });
const formCard = (page: Page) => page.locator("section").nth(1);
const field = (page: Page, id: string) => formCard(page).locator(`#${id}`);
const rowButton = (page: Page, name: string) => page.getByRole("list", { name: "User list" }).getByRole("button", { name, exact: true });

async function pressed(page: Page): Promise<string[]> {
  return page.locator("[aria-pressed=true]").allTextContents();
}

async function fill(page: Page, pin: string, confirmation = pin, username?: string): Promise<void> {
  if (username !== undefined) await field(page, "username").fill(username);
  await field(page, "password").fill(pin);
  await field(page, "confirmPassword").fill(confirmation);
}

describe("Users tab", () => {
  it("lists the users in order and enrols one with the chosen role, keeping the form after success", async () => {
    const { page, backEnd } = await openUsersTab([ALICE, BOB]);
    expect(await page.getByRole("list", { name: "User list" }).locator("li > button:first-child").allTextContents()).toEqual(["New User", "alice", "bob"]);
    expect(await pressed(page)).toEqual(["New User"]);
    expect(await card(page, "Add New User").count()).toBe(1);
    expect(await field(page, "isAdmin").isChecked()).toBe(false);
    expect(await field(page, "isAdmin").isEnabled()).toBe(true);
    expect(await formCard(page).getByRole("button").allTextContents()).toEqual(["Enroll User"]);

    await fill(page, PIN, PIN, "carol");
    await formCard(page).getByRole("button", { name: "Enroll User" }).click();
    await backEnd.waitForInvocation("add_user");
    await backEnd.emit("users-list-updated", [ALICE, BOB, { username: "carol", role: "user" }]);
    await backEnd.answer("add_user", true, null);
    await expect.poll(() => formCard(page).getByRole("status").textContent()).toBe("User successfully enrolled!");
    expect(await field(page, "username").inputValue()).toBe("carol");
    expect(await field(page, "password").inputValue()).toBe(PIN);
    expect(await pressed(page)).toEqual(["New User"]);
    await page.screenshot({ path: artifactPath("users-tab-enrolled.png") });

    // Ticking the box enrols an administrator; a refusal replaces the success notice.
    await field(page, "isAdmin").check();
    await field(page, "username").fill("dave");
    await field(page, "username").press("Enter");
    await backEnd.waitForInvocation("add_user", 2);
    const refusal = "Current user does not have sufficient role to perform this operation";
    await backEnd.answer("add_user", false, refusal);
    await expect.poll(() => formCard(page).getByRole("alert").textContent()).toBe(refusal);
    expect(await formCard(page).getByRole("status").count()).toBe(0);

    expect((await backEnd.invocations("add_user")).map((m) => m.payload)).toEqual([
      { username: "carol", password: PIN_DIGEST, role: "user" },
      { username: "dave", password: PIN_DIGEST, role: "admin" },
    ]);
    // An enrolment from the tab logs nobody in.
    expect(await backEnd.invocations("user_authenticate")).toEqual([]);
    expect(JSON.stringify(await backEnd.posted())).not.toContain(PIN);
  });

  it("sets a selected user's PIN with that user's own role, on a fresh form for each selection", async () => {
    const { page, backEnd } = await openUsersTab([ALICE, BOB]);
    await rowButton(page, "bob").click();
    expect(await pressed(page)).toEqual(["bob"]);
    expect(await card(page, "Update Password").count()).toBe(1);
    expect(await field(page, "username").inputValue()).toBe("bob");
    expect(await field(page, "username").isDisabled()).toBe(true);
    expect(await formCard(page).locator("label[for=password]").textContent()).toBe("New Password");
    expect([await field(page, "isAdmin").isChecked(), await field(page, "isAdmin").isDisabled()]).toEqual([false, true]);
    await fill(page, "abcdef", "abcdeg");
    await formCard(page).getByRole("button", { name: "Update PIN" }).click();
    await expect.poll(() => formCard(page).getByRole("alert").textContent()).toBe("Passwords do not match");

    // Another selection starts from empty fields and no message.
    await rowButton(page, "alice").click();
    expect(await field(page, "username").inputValue()).toBe("alice");
    expect(await field(page, "password").inputValue()).toBe("");
    expect(await formCard(page).getByRole("alert").count()).toBe(0);
    expect([await field(page, "isAdmin").isChecked(), await field(page, "isAdmin").isDisabled()]).toEqual([true, true]);
    await page.screenshot({ path: artifactPath("users-tab-update-pin.png") });

    await fill(page, PIN);
    await formCard(page).getByRole("button", { name: "Update PIN" }).click();
    await backEnd.waitForInvocation("add_user");
    await backEnd.answer("add_user", true, null);
    // Back to an empty new-user form at once.
    await expect.poll(() => card(page, "Add New User").count()).toBe(1);
    expect(await pressed(page)).toEqual(["New User"]);
    expect(await field(page, "username").inputValue()).toBe("");
    expect(await formCard(page).getByRole("status").count()).toBe(0);

    await rowButton(page, "bob").click();
    await fill(page, PIN);
    await field(page, "password").press("Enter");
    await backEnd.waitForInvocation("add_user", 2);
    expect((await backEnd.invocations("add_user")).map((m) => m.payload)).toEqual([
      { username: "alice", password: PIN_DIGEST, role: "admin" },
      { username: "bob", password: PIN_DIGEST, role: "user" },
    ]);
  });

  it("removes a user from its trash button without selecting it, and reports a refusal", async () => {
    const { page, backEnd } = await openUsersTab([ALICE, BOB]);
    const trash = (name: string) => page.getByRole("button", { name: `Remove ${name}` });
    const opacity = (name: string) => trash(name).evaluate((e) => getComputedStyle(e).opacity);
    await rowButton(page, "bob").click();
    await page.mouse.move(0, 0);
    expect([await opacity("alice"), await opacity("bob")]).toEqual(["0", "0"]);
    await rowButton(page, "alice").hover();
    await expect.poll(() => opacity("alice")).toBe("1");
    expect(await opacity("bob")).toBe("0");
    await page.screenshot({ path: artifactPath("users-tab.png") });

    await trash("alice").click();
    await backEnd.waitForInvocation("remove_user");
    expect((await backEnd.invocations("remove_user")).map((m) => m.payload)).toEqual([{ username: "alice" }]);
    expect(await pressed(page)).toEqual(["bob"]);
    const refusal = "Invalid argument provided to command: username indicates last admin user";
    await backEnd.answer("remove_user", false, refusal);
    const toast = page.getByRole("region", { name: "Notifications (F8)" }).locator("li[data-state=open]");
    await expect.poll(() => toast.locator("div.grid > div").allTextContents()).toEqual(["Could not remove the user", refusal]);

    // A selected user who leaves the list is no longer selected: the form is a new-user form again.
    await backEnd.emit("users-list-updated", [ALICE]);
    await expect.poll(() => card(page, "Add New User").count()).toBe(1);
    expect(await pressed(page)).toEqual(["New User"]);
    expect(await field(page, "username").isEnabled()).toBe(true);
  });
});
