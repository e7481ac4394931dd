import { cleanup, render } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";

import { AutoconfigureStatus } from "../settings/AutoconfigureStatus";
import { NO_APP_STORE_PROVIDER } from "./app-store-provider";

afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
});

describe("useAppStore", () => {
  it("refuses a part of the page outside the provider instead of showing a store nobody writes", () => {
    // React reports the thrown error on the console as well.
    vi.spyOn(console, "error").mockImplementation(() => {});
    expect(() => render(<AutoconfigureStatus />)).toThrow(NO_APP_STORE_PROVIDER);
  });
});
