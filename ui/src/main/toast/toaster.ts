// The page's one toast list; every main-page view reports through `toast`.
import { createToaster } from "./toast-store";

export const toaster = createToaster();
export const toast = toaster.toast;
export const dismiss = toaster.dismiss;
