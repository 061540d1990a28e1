interface AndroidHost {
  postMessage: (message: string) => void;
  onmessage?: ((event: { data: string }) => void) | null;
}

interface AndroidReply {
  id?: number;
  result?: unknown;
  error?: string;
}

declare global {
  interface Window {
    SkerryClientAndroid?: AndroidHost;
  }
}

const LONG_RUNNING = new Set([
  "provision_profile_dependencies",
  "launch_game",
  "install_launcher_update",
  "install_modrinth_content",
]);

export function androidTimeoutMs(command: string): number {
  if (command === "open_oauth_webview") return 600_000;
  if (LONG_RUNNING.has(command)) return 900_000;
  return 120_000;
}

let nextId = 0;
let rememberedHost: AndroidHost | undefined;
const pending = new Map<number, (reply: AndroidReply) => void>();

export function isAndroidRuntime(): boolean {
  const host = typeof window === "undefined" ? undefined : window.SkerryClientAndroid;
  return !!host && typeof host.postMessage === "function";
}

function installReplyHandler(host: AndroidHost) {
  rememberedHost = host;
  host.onmessage = (event) => {
    let reply: AndroidReply;
    try {
      reply = JSON.parse(event.data) as AndroidReply;
    } catch {
      return;
    }
    const complete = typeof reply?.id === "number" ? pending.get(reply.id) : undefined;
    complete?.(reply);
  };
}

export function callAndroidBridge(name: string, args: Record<string, unknown> = {}): Promise<unknown> {
  const host = window.SkerryClientAndroid;
  if (!host) return Promise.reject(new Error("SkerryClient Android runtime is unavailable"));
  if (host !== rememberedHost) installReplyHandler(host);
  const id = ++nextId;
  return new Promise((resolve, reject) => {
    const timer = setTimeout(() => {
      pending.delete(id);
      reject(new Error("Android launcher did not respond"));
    }, androidTimeoutMs(name));
    pending.set(id, (reply) => {
      clearTimeout(timer);
      pending.delete(id);
      if (typeof reply.error === "string" && reply.error !== "") reject(new Error(reply.error));
      else resolve(reply.result);
    });
    try {
      host.postMessage(JSON.stringify({ id, command: name, args }));
    } catch (error) {
      clearTimeout(timer);
      pending.delete(id);
      reject(error);
    }
  });
}
