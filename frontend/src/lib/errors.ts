/** The single conversion from anything a rejected call or a throw can carry into display text. */
export function toErrorMessage(value: unknown): string {
  if (value instanceof Error) return value.message;
  if (typeof value === "string") return value;
  try {
    const text = JSON.stringify(value);
    return typeof text === "string" ? text : "Something went wrong";
  } catch {
    return "Something went wrong";
  }
}
