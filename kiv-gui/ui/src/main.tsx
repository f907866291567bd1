// Mounts the UI into the page's #root: the theme provider around the working screen.
import { StrictMode } from "react";
import { createRoot } from "react-dom/client";
import App from "./app/app";
import { ThemeProvider } from "./theme";
import "./index.css";

const root = document.getElementById("root");
if (root) {
  createRoot(root).render(
    <StrictMode>
      <ThemeProvider>
        <App />
      </ThemeProvider>
    </StrictMode>,
  );
}
