/// <reference types="vite/client" />

// The program's version text (MAJOR.MINOR.PATCH), put in by the bundler; see vite.config.ts.
declare const __KIV_VERSION__: string;
