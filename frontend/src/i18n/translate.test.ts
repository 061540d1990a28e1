import { describe, expect, it } from "vitest";
import { LANGUAGES, TRANSLATIONS, normaliseLanguage, translate } from ".";

describe("translations", () => {
  it("needs the exact language code", () => {
    expect(normaliseLanguage("zh-cn")).toBe("en");
    expect(translate("zh-cn", "nav.home")).toBe("Home");
    expect(translate("zh-CN", "nav.home")).toBe("主页");
  });
  it("falls back to English, then to the key itself", () => {
    expect(translate("ja", "nav.home")).toBe("ホーム");
    expect(translate("ja", "no.such.key")).toBe("no.such.key");
    expect(translate("en", "skins.recent")).toBe("skins.recent");
    expect(translate("fr", "skins.recent")).toBe("Skins récents");
    expect(translate("en", "constructor")).toBe("constructor");
  });
  it("gives every language every English key, with the placeholders kept", () => {
    const keys = Object.keys(TRANSLATIONS.en);
    expect(keys).toHaveLength(104);
    for (const { code } of LANGUAGES) {
      const table = TRANSLATIONS[code];
      expect(keys.filter((key) => !table[key]), code).toEqual([]);
      expect(table["crash.exitCode"], code).toContain("{code}");
      expect(table["footer.version"], code).toContain("{version}");
      expect(Object.keys(table).length, code).toBe(code === "en" || code === "fil" ? 104 : 105);
    }
  });
});
