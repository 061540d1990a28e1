import { de } from "./de";
import { en } from "./en";
import { es } from "./es";
import { fil } from "./fil";
import { fr } from "./fr";
import { id } from "./id";
import { ja } from "./ja";
import { ko } from "./ko";
import { pt } from "./pt";
import { zhCN } from "./zhCN";

export interface Language {
  code: string;
  short: string;
  name: string;
}

export const LANGUAGES: readonly Language[] = [
  { code: "en", short: "EN", name: "English" },
  { code: "fil", short: "FIL", name: "Filipino / Tagalog" },
  { code: "ja", short: "JA", name: "日本語" },
  { code: "ko", short: "KO", name: "한국어" },
  { code: "zh-CN", short: "简", name: "简体中文" },
  { code: "es", short: "ES", name: "Español" },
  { code: "pt", short: "PT", name: "Português" },
  { code: "fr", short: "FR", name: "Français" },
  { code: "de", short: "DE", name: "Deutsch" },
  { code: "id", short: "ID", name: "Bahasa Indonesia / Melayu" },
];

export const TRANSLATIONS: Readonly<Record<string, Record<string, string>>> = {
  en,
  fil,
  ja,
  ko,
  "zh-CN": zhCN,
  es,
  pt,
  fr,
  de,
  id,
};

export function normaliseLanguage(value: unknown): string {
  const code = String(value ?? "en");
  return LANGUAGES.some((language) => language.code === code) ? code : "en";
}

export function translate(language: unknown, key: string): string {
  const table = TRANSLATIONS[normaliseLanguage(language)];
  if (Object.hasOwn(table, key)) return table[key];
  return Object.hasOwn(en, key) ? en[key] : key;
}
