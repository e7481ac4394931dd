// The pages show no context menu: neither their own nor the web view's.
export function suppressContextMenu(target: Document = document): void {
  target.addEventListener("contextmenu", (event) => event.preventDefault());
}
