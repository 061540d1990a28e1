// On a phone the soft keyboard often covers the field being typed into, so a line at the top of the
// page repeats what the focused field holds.

const ECHO_INPUT_TYPES = new Set(["text", "search", "email", "tel", "url", "number", "password"]);
const SHOWN_CHARACTERS = 120;
const MAX_PASSWORD_DOTS = 40;

const ECHO_STYLE = [
  "position: fixed",
  "top: 6px",
  "left: 50%",
  "transform: translateX(-50%)",
  "max-width: 80%",
  "box-sizing: border-box",
  "white-space: nowrap",
  "overflow: hidden",
  "text-overflow: ellipsis",
  "z-index: 2147483647",
  "background: #18191e",
  "color: #ffffff",
  "padding: 5px 12px",
  "border-radius: 8px",
  "pointer-events: none",
  "font: 500 14px/1.4 system-ui, sans-serif",
  "min-height: 1.4em",
].join("; ");

/** What the echo line shows for a field, or null when the field is not one it echoes. */
export function inputEchoText(tagName: string, type: string, value: string): string | null {
  const tag = tagName.toLowerCase();
  const kind = type.toLowerCase();
  if (tag !== "textarea" && !(tag === "input" && ECHO_INPUT_TYPES.has(kind))) return null;
  // Whole characters, so an emoji at the cut is never split into half a surrogate pair.
  const characters = Array.from(value);
  if (tag === "input" && kind === "password") return "•".repeat(Math.min(characters.length, MAX_PASSWORD_DOTS));
  return characters.slice(-SHOWN_CHARACTERS).join("");
}

function echoOf(target: EventTarget | null): string | null {
  if (target instanceof HTMLTextAreaElement) return inputEchoText("textarea", "", target.value);
  // `type` reads back normalised: missing or unknown types are "text", as the browser treats them.
  if (target instanceof HTMLInputElement) return inputEchoText("input", target.type, target.value);
  return null;
}

/** Adds the echo line to the page once; later calls keep the first one. */
export function installAndroidInputEcho(doc: Document = document): void {
  if (doc.getElementById("android-input-echo")) return;
  const line = doc.createElement("div");
  line.id = "android-input-echo";
  line.className = "android-input-echo";
  line.setAttribute("aria-hidden", "true");
  line.style.cssText = ECHO_STYLE;
  line.style.display = "none";
  doc.body.appendChild(line);

  const show = (event: Event) => {
    if (event.target !== doc.activeElement) return;
    const text = echoOf(event.target);
    if (text === null) return;
    line.textContent = text;
    line.style.display = "block";
  };
  const hide = () => {
    line.textContent = "";
    line.style.display = "none";
  };

  doc.addEventListener("focusin", show);
  doc.addEventListener("input", show);
  doc.addEventListener("focusout", hide);
}
