/// <reference types="vite/client" />

declare const __SKERRY_API_BASE_URL__: string;
declare const __SKERRY_DISCORD_APPLICATION_ID__: string;
declare const __SKERRY_RENDER_BASE_URL__: string;
