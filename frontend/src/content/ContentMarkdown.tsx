import type { AnchorHTMLAttributes, ImgHTMLAttributes } from "react";
import ReactMarkdown, { type Components } from "react-markdown";
import rehypeRaw from "rehype-raw";
import rehypeSanitize, { defaultSchema } from "rehype-sanitize";
import remarkGfm from "remark-gfm";
import { openBrowserUrl, toErrorMessage } from "../lib/bridge";

const HTTPS = /^https:\/\//i;

/** Link targets that survive: in-page anchors and https only. */
export function allowedLink(href: unknown): boolean {
  return typeof href === "string" && (href.startsWith("#") || HTTPS.test(href));
}

function SafeLink({ href, children }: AnchorHTMLAttributes<HTMLAnchorElement> & { node?: unknown }) {
  if (!allowedLink(href)) return <span>{children}</span>;
  if (href!.startsWith("#")) return <a href={href}>{children}</a>;
  return (
    <a
      href={href}
      rel="noreferrer noopener"
      onClick={(event) => {
        // the web view never navigates away; the system browser opens the page
        event.preventDefault();
        openBrowserUrl(href!).catch((error) => console.warn("Could not open link:", toErrorMessage(error)));
      }}
    >
      {children}
    </a>
  );
}

function SafeImage({ src, alt, title, width, height }: ImgHTMLAttributes<HTMLImageElement> & { node?: unknown }) {
  if (typeof src !== "string" || !HTTPS.test(src)) return null;
  return <img src={src} alt={alt ?? ""} title={title} width={width} height={height} loading="lazy" decoding="async" referrerPolicy="no-referrer" />;
}

const COMPONENTS: Components = { a: SafeLink, img: SafeImage };

/** Creator-written Markdown with raw HTML, cleaned by the GitHub-style allow-list before anything is drawn. */
export function ContentMarkdown({ text }: { text: string }) {
  return (
    <div className="content-markdown">
      <ReactMarkdown remarkPlugins={[remarkGfm]} rehypePlugins={[rehypeRaw, [rehypeSanitize, defaultSchema]]} components={COMPONENTS}>
        {text}
      </ReactMarkdown>
    </div>
  );
}
