// Records what a devhost page asked the back-end and what it answered. Playwright reports a
// response after the page may already have acted on it, so checks wait for the answer with `answer`.
export function recordAnswers(page) {
  const invokes = [];
  const bodies = new Map();
  page.on("request", (request) => {
    const at = request.url().indexOf("/__invoke/");
    if (at >= 0) invokes.push(decodeURIComponent(request.url().slice(at + 10)));
  });
  page.on("response", (response) => {
    const at = response.url().indexOf("/__invoke/");
    if (at < 0) return;
    const name = decodeURIComponent(response.url().slice(at + 10));
    bodies.set(name, response.json().catch(() => null));
  });
  // The latest answer to `name`, once one has come; undefined if none comes within the time.
  const answer = async (name, timeout = 15_000) => {
    for (const end = Date.now() + timeout; !bodies.has(name) && Date.now() < end;) await new Promise((r) => setTimeout(r, 25));
    return bodies.get(name);
  };
  return { invokes, answer };
}
