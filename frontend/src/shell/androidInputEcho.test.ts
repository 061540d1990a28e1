import { afterEach, describe, expect, it } from "vitest";
import { inputEchoText, installAndroidInputEcho } from "./androidInputEcho";

const long = (n: number) => Array.from({ length: n }, (_, i) => String.fromCharCode(97 + (i % 26))).join("");

describe("inputEchoText", () => {
  it.each([
    ["input", "text", "Steve", "Steve"],
    ["INPUT", "Search", "sodium", "sodium"],
    ["input", "email", "a@b.c", "a@b.c"],
    ["input", "tel", "+49 30", "+49 30"],
    ["input", "url", "https://x.y", "https://x.y"],
    ["input", "number", "4096", "4096"],
    ["textarea", "", "line one\nline two", "line one\nline two"],
    ["input", "text", "", ""],
    ["input", "password", "hunter2", "•••••••"],
    ["input", "password", "", ""],
  ])("%s[type=%s] %j shows %j", (tag, type, value, shown) => {
    expect(inputEchoText(tag, type, value)).toBe(shown);
  });

  it.each([
    ["input", "checkbox"],
    ["input", "range"],
    ["input", "file"],
    ["select", ""],
    ["button", ""],
  ])("%s[type=%s] is not echoed", (tag, type) => {
    expect(inputEchoText(tag, type, "on")).toBeNull();
  });

  it("keeps only the last 120 characters", () => {
    const value = long(121) + "END";
    const shown = inputEchoText("textarea", "", value)!;
    expect(shown).toHaveLength(120);
    expect(shown).toBe(value.slice(-120));
    expect(inputEchoText("input", "text", long(120))).toBe(long(120));
  });

  it("counts whole characters, never splitting an emoji at the cut", () => {
    const shown = inputEchoText("input", "text", "😀".repeat(130))!;
    expect(Array.from(shown)).toHaveLength(120);
    expect(shown).toBe("😀".repeat(120));
    expect(inputEchoText("input", "password", "😀😀")).toBe("••");
  });

  it("shows one dot per password character, at most 40, and never the password", () => {
    expect(inputEchoText("input", "password", long(40))).toBe("•".repeat(40));
    expect(inputEchoText("input", "password", long(300))).toBe("•".repeat(40));
  });
});

describe("installAndroidInputEcho", () => {
  afterEach(() => {
    document.body.innerHTML = "";
  });

  it("follows focus: a password field shows dots, moving to a checkbox hides and empties the line", () => {
    document.body.innerHTML = `<input id="pw" type="password" value="abc"><input id="box" type="checkbox">`;
    installAndroidInputEcho();
    installAndroidInputEcho();
    const lines = document.querySelectorAll(".android-input-echo");
    expect(lines).toHaveLength(1);
    const line = lines[0] as HTMLElement;
    expect(line.style.display).toBe("none");

    document.getElementById("pw")!.focus();
    expect(line.style.display).toBe("block");
    expect(line.textContent).toBe("•••");

    document.getElementById("box")!.focus();
    expect(line.style.display).toBe("none");
    expect(line.textContent).toBe("");
  });
});
