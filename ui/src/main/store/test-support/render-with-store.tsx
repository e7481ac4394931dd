// Renders a part of the main page on a store of the test's own, given as the page gives it.
import { render, type RenderResult } from "@testing-library/react";
import type { ReactNode } from "react";

import type { AppStore } from "../app-store";
import { AppStoreProvider } from "../app-store-provider";

export function renderWithStore(store: AppStore, ui: ReactNode): RenderResult {
  return render(<AppStoreProvider store={store}>{ui}</AppStoreProvider>);
}
