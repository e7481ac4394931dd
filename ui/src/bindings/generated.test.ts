// The generated bindings on the real bridge: what the pages send and how failures come back.
// generated.ts is the back end's output, copied by build.sh; without it this suite fails and says so.
import { afterEach, beforeAll, beforeEach, describe, expect, it } from "vitest";

import { Channel } from "./bridge";
import type { DevicePort } from "./generated";
import { FakeShell } from "./test-support/fake-shell";

const generatedModule = import.meta.glob<typeof import("./generated")>("./generated.ts");
let bindings: typeof import("./generated");

let shell: FakeShell;

beforeAll(async () => {
  const load = generatedModule["./generated.ts"];
  if (!load) {
    throw new Error(
      "src/bindings/generated.ts is missing: build the back end's bindings_generator target and run " +
        "ui/build.sh (or ui/test.sh), which copies <build-dir>/generated/bindings.ts there.",
    );
  }
  bindings = await load();
});

beforeEach(() => {
  shell = new FakeShell();
  shell.install();
});

afterEach(() => shell.uninstall());

describe("generated command bindings", () => {
  it.each([
    { call: () => bindings.commands.requestAllState(), cmd: "request_all_state", payload: {} },
    { call: () => bindings.commands.splashscreenReady(), cmd: "splashscreen_ready", payload: {} },
    { call: () => bindings.commands.setCameraIndex(null), cmd: "set_camera_index", payload: { cameraIndex: null } },
    { call: () => bindings.commands.setCameraIndex(2), cmd: "set_camera_index", payload: { cameraIndex: 2 } },
    {
      call: () => bindings.commands.setSkewOrigin(true, false),
      cmd: "set_skew_origin",
      payload: { setX: true, setY: false },
    },
    {
      call: () => bindings.commands.addUser("ada", "ab12", "admin"),
      cmd: "add_user",
      payload: { username: "ada", password: "ab12", role: "admin" },
    },
  ])("$cmd sends $payload", ({ call, cmd, payload }) => {
    void call().catch(() => {});
    const posted = shell.last("invoke");
    expect(posted.cmd).toBe(cmd);
    // Compared as sent, so a key with a null value must be present, not left out.
    expect(JSON.stringify(posted.payload)).toBe(JSON.stringify(payload));
  });

  it("sends its channels as their prefixed ids", () => {
    const onRefresh = new Channel<DevicePort[]>();
    const onError = new Channel<string>();
    void bindings.commands.pollAvailablePorts(onRefresh, onError);
    expect(shell.last("invoke").payload).toEqual({
      onRefresh: `__CHANNEL__:${onRefresh.id}`,
      onError: `__CHANNEL__:${onError.id}`,
    });
  });

  it("passes the start-up error object of splashscreenReady through unchanged", async () => {
    const result = bindings.commands.splashscreenReady();
    shell.reply(shell.last("invoke").id!, false, { type: "db", message: "C, E" });
    await expect(result).rejects.toEqual({ type: "db", message: "C, E" });
  });

  it("passes the error text of any other command through unchanged", async () => {
    const result = bindings.commands.datumX();
    shell.reply(shell.last("invoke").id!, false, "Hardware is not connected");
    await expect(result).rejects.toBe("Hardware is not connected");
  });
});

describe("generated event bindings", () => {
  it("listen registers for the event's own name and hands the payload over", async () => {
    const statuses: unknown[] = [];
    await bindings.events.splashScreenStatus.listen(({ payload }) => statuses.push(payload));
    const { event, handler } = shell.last("listen");
    expect(event).toBe("splash-screen-status");

    shell.deliver(handler!, "splash-screen-status", { status: "initModel" });
    expect(statuses).toEqual([{ status: "initModel" }]);
  });
});
