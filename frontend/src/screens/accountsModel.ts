import { isValidOfflineName, OFFLINE_NAME_MESSAGE } from "../state/accountOps";

/** The live hint under the offline name field: nothing while empty, one fixed text while invalid. */
export function nameValidationMessage(name: string): string {
  if (!name) return "";
  return isValidOfflineName(name) ? "" : "Use 3–16 letters, numbers, or underscores.";
}

/** The first-run setup's hint: the name is judged as it will be added (trimmed), in the provider's words. */
export function setupNameValidationMessage(name: string): string {
  if (!name) return "";
  return isValidOfflineName(name.trim()) ? "" : OFFLINE_NAME_MESSAGE;
}

export const MAX_NAME_LENGTH = 16;

export const STORE_URL = "https://www.minecraft.net/store/minecraft-java-bedrock-edition-pc";
