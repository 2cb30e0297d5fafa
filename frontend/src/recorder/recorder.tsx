import { createRoot } from "react-dom/client";
import { parseStart } from "../lib/clock";
import { overlayTheme, RecorderPill } from "./RecorderPill";

const start = parseStart(window.location.search, Date.now());
createRoot(document.getElementById("recorder-root")!).render(<RecorderPill start={start} theme={overlayTheme()} />);
