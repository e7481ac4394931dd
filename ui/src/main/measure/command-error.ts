// A command's rejection as the operator reads it: commands reject with their error text, and the
// bridge's own failures are texts too; anything else is written out as well as it can be.
export function commandErrorText(error: unknown): string {
  if (typeof error === "string") return error;
  if (error instanceof Error) return error.message;
  try {
    return JSON.stringify(error) ?? String(error);
  } catch {
    return String(error);
  }
}
