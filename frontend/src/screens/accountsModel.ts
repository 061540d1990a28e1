import { isValidOfflineName } from "../state/accountOps";

/** The live hint under the offline name field: nothing while empty, one fixed text while invalid. */
export function nameValidationMessage(name: string): string {
  if (!name) return "";
  return isValidOfflineName(name) ? "" : "Use 3–16 letters, numbers, or underscores.";
}

export const MAX_NAME_LENGTH = 16;
