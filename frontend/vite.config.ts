import { defineConfig } from "vitest/config";
import react from "@vitejs/plugin-react";

export default defineConfig({
  plugins: [react()],
  base: "/",
  // Only these build-time settings reach the page; nothing else of the build environment does.
  define: {
    __SKERRY_API_BASE_URL__: JSON.stringify(process.env.SKERRYCLIENT_API_BASE_URL ?? ""),
    __SKERRY_DISCORD_APPLICATION_ID__: JSON.stringify(process.env.SKERRYCLIENT_DISCORD_APPLICATION_ID ?? ""),
    __SKERRY_RENDER_BASE_URL__: JSON.stringify(process.env.SKERRYCLIENT_RENDER_BASE_URL ?? ""),
  },
  build: {
    outDir: "dist",
    emptyOutDir: true,
    // The page is served from the program's own asset table; nothing may be fetched from elsewhere.
    assetsInlineLimit: 0,
    modulePreload: { polyfill: false },
  },
  test: {
    environment: "jsdom",
    include: ["src/**/*.test.ts", "src/**/*.test.tsx"],
  },
});
