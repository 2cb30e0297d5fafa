import { createRoot } from "react-dom/client";
import "../styles/main.css";
import { App } from "./App";

// No StrictMode: its doubled effects would send the launch ping and the listen calls twice.
createRoot(document.getElementById("root")!).render(<App />);
