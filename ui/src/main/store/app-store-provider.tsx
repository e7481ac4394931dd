// How the main page's components reach the application store: the one vanilla store (./app-store),
// which the event wiring writes outside React, given once to the page by <AppStoreProvider>. A
// component takes the slice it draws with useAppStore(selector), and draws again only when that
// slice changes; a hook call per slice keeps each subscription as narrow as its selector.
import { createContext, useContext, useRef, type ReactNode } from "react";
import { useStore } from "zustand";

import type { AppState, AppStore } from "./app-store";

// No default store: a part of the page outside the provider would show the start values forever,
// since no event wiring writes into a store made here.
const AppStoreContext = createContext<AppStore | null>(null);

export const NO_APP_STORE_PROVIDER = "the application store is read outside an <AppStoreProvider>";

export function AppStoreProvider({ store, children }: { store: AppStore; children: ReactNode }) {
  return <AppStoreContext.Provider value={store}>{children}</AppStoreContext.Provider>;
}

/** The slice of the store that `selector` picks, kept up to date. */
export function useAppStore<T>(selector: (state: AppState) => T): T {
  return useStore(useAppStoreApi(), selector);
}

/**
 * The fields that `pick` takes from the store, as one object that stays the same object while every
 * field does: a component that draws several fields draws again only when one of them changes.
 * Every store update runs every mounted selector, a new position some thirty times a second, so the
 * fields are compared in place (zustand's useShallow builds two maps for each comparison).
 */
export function useAppStoreFields<T extends object>(pick: (state: AppState) => T): T {
  const last = useRef<T | undefined>(undefined);
  return useAppStore((state) => {
    const next = pick(state);
    if (last.current !== undefined && sameFields(last.current, next)) return last.current;
    last.current = next;
    return next;
  });
}

/** Whether `a` and `b` have the same own fields, each the same value (Object.is). */
function sameFields<T extends object>(a: T, b: T): boolean {
  let fields = 0;
  for (const key in a) {
    if (!Object.hasOwn(a, key)) continue;
    if (!Object.hasOwn(b, key) || !Object.is(a[key], b[key])) return false;
    fields += 1;
  }
  for (const key in b) {
    if (Object.hasOwn(b, key)) fields -= 1;
  }
  return fields === 0;
}

/**
 * The store itself, for what a component reads or writes at the moment of an action (a click, a
 * send, a subscription of its own) without drawing again when it changes.
 */
export function useAppStoreApi(): AppStore {
  const store = useContext(AppStoreContext);
  if (store === null) throw new Error(NO_APP_STORE_PROVIDER);
  return store;
}
