// Tells elements whether they are in or near the visible part of the box that scrolls them: one
// intersection observer for all of them, rooted at their scrolling ancestor, so that "near" means
// near what the operator sees in that box, not in the window.
import { useEffect, useState, type RefObject } from "react";

/** The nearest ancestor that scrolls `element` vertically; null for the window itself. */
export function scrollingAncestor(element: Element): Element | null {
  for (let at = element.parentElement; at !== null; at = at.parentElement) {
    if (/^(auto|scroll|overlay)$/.test(getComputedStyle(at).overflowY)) return at;
  }
  return null;
}

export class NearViewport {
  private observer: IntersectionObserver | null = null;
  private readonly listeners = new Map<Element, (near: boolean) => void>();

  /** `margin`: how far beyond the visible part counts as near, as an observer's root margin. */
  constructor(private readonly margin: string) {}

  /** Calls `onChange` whenever `element` comes near or goes; returns how to stop. */
  watch(element: Element, onChange: (near: boolean) => void): () => void {
    if (typeof IntersectionObserver === "undefined") {
      // Nothing can tell what is in view: everything is.
      onChange(true);
      return () => {};
    }
    this.observer ??= new IntersectionObserver(
      (entries) => {
        for (const entry of entries) this.listeners.get(entry.target)?.(entry.isIntersecting);
      },
      { root: scrollingAncestor(element), rootMargin: this.margin },
    );
    this.listeners.set(element, onChange);
    this.observer.observe(element);
    return () => {
      this.listeners.delete(element);
      this.observer?.unobserve(element);
    };
  }
}

/** Whether the element of `ref` is near the visible part of its scrolling box; `initially` until told. */
export function useNearViewport(ref: RefObject<Element | null>, nearViewport: NearViewport, initially: boolean): boolean {
  const [near, setNear] = useState(initially);
  useEffect(() => {
    const element = ref.current;
    return element === null ? undefined : nearViewport.watch(element, setNear);
  }, [ref, nearViewport]);
  return near;
}
