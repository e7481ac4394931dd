import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

import { createToaster, TOAST_REMOVE_DELAY_MS } from "./toast-store";

beforeEach(() => vi.useFakeTimers());
afterEach(() => vi.useRealTimers());

describe("toast list", () => {
  it("keeps only the newest toast, with ids counted from 1", () => {
    const toaster = createToaster();
    const first = toaster.toast({ title: "first" });
    const second = toaster.toast({ title: "second", variant: "destructive" });
    expect([first.id, second.id]).toEqual(["1", "2"]);
    expect(toaster.list()).toEqual([expect.objectContaining({ id: "2", title: "second", open: true })]);
  });

  it("a closed toast stays in the list, closed, until its removal timer fires", () => {
    const toaster = createToaster();
    const shown = toaster.toast({ title: "saved" });
    toaster.list()[0].onOpenChange(false);
    shown.dismiss(); // a second dismissal starts no second timer
    expect(toaster.list()).toEqual([expect.objectContaining({ id: shown.id, open: false })]);
    vi.advanceTimersByTime(TOAST_REMOVE_DELAY_MS - 1);
    expect(toaster.list()).toHaveLength(1);
    vi.advanceTimersByTime(1);
    expect(toaster.list()).toEqual([]);
  });

  it("update merges new fields; dismiss without an id closes every toast", () => {
    const toaster = createToaster();
    const listener = vi.fn();
    toaster.subscribe(listener);
    const shown = toaster.toast({ title: "saving", description: "wait" });
    shown.update({ title: "saved" });
    expect(toaster.list()[0]).toMatchObject({ title: "saved", description: "wait", open: true });
    toaster.dismiss();
    expect(toaster.list()[0].open).toBe(false);
    expect(listener).toHaveBeenCalledTimes(3);
  });
});
