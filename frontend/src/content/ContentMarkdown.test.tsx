import { act } from "react";
import { createRoot } from "react-dom/client";
import { afterEach, describe, expect, it, vi } from "vitest";
import { ContentMarkdown } from "./ContentMarkdown";

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

function render(text: string) {
  const host = document.createElement("div");
  document.body.append(host);
  const root = createRoot(host);
  act(() => root.render(<ContentMarkdown text={text} />));
  return { host, done: () => act(() => root.unmount()) };
}

afterEach(() => {
  delete window.__SKERRY_IPC__;
  document.body.innerHTML = "";
});

describe("ContentMarkdown", () => {
  it("keeps GitHub Markdown and safe HTML", () => {
    const { host, done } = render("## Hi\n\n| a | b |\n|---|---|\n| 1 | 2 |\n\n~~old~~ <kbd>F3</kbd> <details><summary>More</summary>x</details>\n\n- [x] done");
    expect(host.querySelector("h2")?.textContent).toBe("Hi");
    expect(host.querySelectorAll("td")).toHaveLength(2);
    expect(host.querySelector("del")?.textContent).toBe("old");
    expect(host.querySelector("kbd")?.textContent).toBe("F3");
    expect(host.querySelector("details summary")?.textContent).toBe("More");
    expect(host.querySelector("input[type=checkbox]")).not.toBeNull();
    done();
  });

  it("drops scripts, handlers, styles, frames and every link or image that is not https", () => {
    const { host, done } = render([
      "<script>alert(1)</script><style>body{display:none}</style>",
      "<img src=x onerror=alert(1)> <img src='http://plain.example/a.png'> <img src='data:image/png;base64,AAAA'>",
      "[a](javascript:alert(1)) [b](http://plain.example) [c](https://ok.example/x) [d](#install)",
      "<a href='vbscript:x'>e</a> <iframe src='https://ok.example'></iframe> <p style='color:red' onclick='x()' id='top'>p</p>",
      "<form action='https://ok.example'><input name='q'></form>",
    ].join("\n\n"));
    expect(host.querySelectorAll("script, style, iframe, form, img")).toHaveLength(0);
    expect([...host.querySelectorAll("a")].map((a) => a.getAttribute("href"))).toEqual(["https://ok.example/x", "#install"]);
    expect(host.textContent).toContain("a b");
    const p = [...host.querySelectorAll("p")].find((n) => n.textContent === "p")!;
    expect(p.getAttribute("style")).toBeNull();
    expect(p.getAttribute("onclick")).toBeNull();
    expect(p.id).toBe("user-content-top");
    done();
  });

  it("shows https images lazily without a referrer", () => {
    const { host, done } = render("![shot](https://cdn.example/s.png)");
    const img = host.querySelector("img")!;
    expect([img.getAttribute("src"), img.getAttribute("loading"), img.getAttribute("decoding"), img.getAttribute("referrerpolicy")])
      .toEqual(["https://cdn.example/s.png", "lazy", "async", "no-referrer"]);
    done();
  });

  it("opens https links through the launcher's browser opener", async () => {
    const invoke = vi.fn(async () => null);
    window.__SKERRY_IPC__ = { invoke, listen: async () => async () => undefined } as unknown as typeof window.__SKERRY_IPC__;
    const { host, done } = render("[site](https://modrinth.example/p)");
    const event = new MouseEvent("click", { bubbles: true, cancelable: true });
    act(() => void host.querySelector("a")!.dispatchEvent(event));
    expect(event.defaultPrevented).toBe(true);
    expect(invoke).toHaveBeenCalledWith("open_browser_url", { url: "https://modrinth.example/p" });
    done();
  });
});
