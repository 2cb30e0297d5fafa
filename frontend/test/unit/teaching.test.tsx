import { beforeEach, describe, expect, it, vi } from "vitest";
import { fireEvent, render, screen } from "@testing-library/preact";
import { REPLACE_UNREADABLE_QUESTION, TeachingModal } from "../../src/main/teaching/TeachingModal";
import { deferred, installShell, type Deferred } from "./support/fakeShell";
import { tick, useFakeClock } from "./support/app";

const FRAME = "data:image/jpeg;base64,/9j/AA==";
const crell = (count = 3) => ({ id: "a1", title: "Invoices", date: "05 Mar 2025, 14:30", screenshots_count: count, session_dir: "/d/sessions/s1" });

function shell(extra: Parameters<typeof installShell>[0] = {}) {
  return installShell({
    get_frame: () => FRAME,
    get_events_for_frame: () => [
      { button: "left", label: null, ts: 1, type: "Click", x: 10, y: 20 },
      { key: "a", ts: 2, type: "Key" },
    ],
    get_frame_description: () => "",
    ...extra,
  });
}

async function open(fake = shell(), count = 3) {
  const props = { onClose: vi.fn(), onDelete: vi.fn(), onToast: vi.fn() };
  render(<TeachingModal crell={crell(count)} {...props} />);
  await tick();
  return { fake, ...props };
}

function draw() {
  const c = screen.getByTestId("teaching-canvas");
  fireEvent.mouseDown(c, { clientX: 5, clientY: 5 });
  fireEvent.mouseUp(c, { clientX: 5, clientY: 5 });
}

const counter = () => screen.getByTestId("frame-counter").textContent;

beforeEach(() => useFakeClock());

describe("teaching view", () => {
  it("asks the three reads of a frame at once and shows its clicks", async () => {
    const gates: Deferred<unknown>[] = [];
    const gated = () => {
      const d = deferred();
      gates.push(d);
      return d.promise;
    };
    const fake = installShell({ get_frame: gated, get_events_for_frame: gated, get_frame_description: gated });
    render(<TeachingModal crell={crell()} onClose={() => {}} onDelete={() => {}} onToast={() => {}} />);
    await tick();
    expect(screen.getByText("Loading frame…")).toBeTruthy();
    expect(fake.names()).toEqual(["load_annotations", "get_capture_size", "get_frame", "get_events_for_frame", "get_frame_description"]);
    expect(fake.callsOf("load_annotations")[0].args).toEqual({ sessionDir: "/d/sessions/s1" });
    expect(fake.callsOf("get_capture_size")[0].args).toEqual({ sessionDir: "/d/sessions/s1" });
    expect(fake.callsOf("get_events_for_frame")[0].args).toEqual({ sessionDir: "/d/sessions/s1", frameIndex: 0, totalFrames: 3 });
    gates[0].resolve(FRAME);
    gates[1].resolve([{ type: "Click", x: 1, y: 2 }, { type: "Click", x: 3, y: 4 }]);
    gates[2].resolve("A spreadsheet");
    await tick();
    expect(screen.getByText("Heatmap (2)")).toBeTruthy();
    fireEvent.click(screen.getByText("AI desc"));
    expect(screen.getByText("A spreadsheet")).toBeTruthy();
  });

  it("draw, say why, save & next, then finish writes the document and closes", async () => {
    const { fake, onToast, onClose } = await open();
    draw();
    const why = screen.getByPlaceholderText('e.g. "Clicked Export to save as PDF"');
    expect(document.activeElement).toBe(why);
    fireEvent.change(why, { target: { value: "Opened the menu" } });
    fireEvent.keyDown(why, { key: "Enter" });
    await tick();
    expect(counter()).toBe("2 / 3 · 1 annotated");
    fireEvent.click(screen.getByText("Finish teaching"));
    await tick();
    const call = fake.callsOf("save_annotations")[0];
    expect(call.args.sessionDir).toBe("/d/sessions/s1");
    const doc = JSON.parse(call.args.data as string);
    expect(doc.crell_id).toBe("a1");
    expect(doc.annotations).toEqual([
      { frame_index: 0, frame_file: "frame_0001.jpg", drawings: [{ type: "pen", points: [0, 0], color: "#ef4444" }], why: "Opened the menu" },
    ]);
    expect(onToast).toHaveBeenCalledWith("Teaching complete — 1 annotation saved", "success");
    expect(onClose).toHaveBeenCalledTimes(1);
  });

  it("finishing with nothing saved writes an empty list; a failed save keeps the view", async () => {
    const { fake, onToast, onClose } = await open(shell({ save_annotations: () => Promise.reject("disk full") }));
    fireEvent.click(screen.getByText("Finish teaching"));
    await tick();
    expect(JSON.parse(fake.callsOf("save_annotations")[0].args.data as string).annotations).toEqual([]);
    expect(onToast).toHaveBeenCalledWith("Error saving annotations", "error");
    expect(onClose).not.toHaveBeenCalled();
  });

  it("a frame that fails to load leaves the index where it was", async () => {
    const { fake } = await open(shell({ get_frame: (a) => (a.frameIndex === 1 ? Promise.reject("Frame not found") : FRAME) }));
    fireEvent.click(screen.getByText("Next →"));
    await tick();
    expect(counter()).toBe("1 / 3");
    fireEvent.click(screen.getByText("Next →"));
    await tick();
    expect(fake.callsOf("get_frame").map((c) => c.args.frameIndex)).toEqual([0, 1, 1]);
  });

  it("only the newest of several loads in flight is shown", async () => {
    const gates = new Map<number, Deferred<string>>();
    await open(
      shell({
        get_frame: (a) => {
          const i = a.frameIndex as number;
          if (i === 0) return FRAME;
          const d = deferred<string>();
          gates.set(i, d);
          return d.promise;
        },
      }),
    );
    fireEvent.click(screen.getByLabelText("Frame 3")); // index 2, older
    fireEvent.click(screen.getByLabelText("Frame 2")); // index 1, newest
    await tick();
    gates.get(1)!.resolve(FRAME);
    await tick();
    gates.get(2)!.resolve(FRAME); // the older answer arrives last
    await tick();
    expect(counter()).toBe("2 / 3");
  });

  it("saving frame 3, then 1, then 3 again keeps them in the order 1, 3; save & next on the last frame stays", async () => {
    const { fake } = await open(shell(), 4);
    for (const f of [3, 1, 3]) {
      fireEvent.click(screen.getByLabelText(`Frame ${f + 1}`));
      await tick();
      draw();
      fireEvent.click(screen.getByText("Save & next →"));
      await tick();
    }
    expect(counter()).toBe("4 / 4 · 2 annotated");
    expect(screen.getByText("✓ Annotated")).toBeTruthy();
    fireEvent.click(screen.getByText("Finish teaching"));
    await tick();
    const doc = JSON.parse(fake.callsOf("save_annotations")[0].args.data as string);
    expect(doc.annotations.map((a: { frame_index: number }) => a.frame_index)).toEqual([1, 3]);
  });

  it("a press that began inside the panel and ends on the backdrop does not close", async () => {
    const { onClose } = await open();
    const backdrop = screen.getByTestId("teaching-backdrop");
    fireEvent.mouseDown(screen.getByTestId("teaching-canvas"));
    fireEvent.click(backdrop);
    expect(onClose).not.toHaveBeenCalled();
    fireEvent.mouseDown(backdrop);
    fireEvent.click(backdrop);
    expect(onClose).toHaveBeenCalledTimes(1);
  });

  it("delete asks first", async () => {
    const { onDelete } = await open();
    const confirm = vi.spyOn(window, "confirm").mockReturnValueOnce(false).mockReturnValueOnce(true);
    fireEvent.click(screen.getByText("Delete"));
    expect(onDelete).not.toHaveBeenCalled();
    fireEvent.click(screen.getByText("Delete"));
    expect(confirm).toHaveBeenCalledWith("Delete this crell permanently?");
    expect(onDelete).toHaveBeenCalledWith("a1");
  });

  it("a crell without frames has no dots and both arrows disabled", async () => {
    await open(shell(), 0);
    expect(counter()).toBe("1 / 0");
    expect(screen.getByTestId("dots").children).toHaveLength(0);
    expect((screen.getByText("← Prev") as HTMLButtonElement).disabled).toBe(true);
    expect((screen.getByText("Next →") as HTMLButtonElement).disabled).toBe(true);
  });
});

describe("teaching view over earlier teaching", () => {
  const pen = (x: number) => ({ type: "pen", points: [x, 1, x + 0.5, 2], color: "#3b82f6" });
  const STORED = JSON.stringify(
    {
      crell_id: "a1",
      crell_title: "Invoices",
      session_dir: "/d/sessions/s1",
      annotations: [
        { frame_index: 2, frame_file: "frame_0003.jpg", drawings: [pen(7)], why: "Exported" },
        { frame_index: 0, frame_file: "frame_0001.jpg", drawings: [pen(3), { type: "box", points: [1, 1, 9, 9], color: "#111111" }], why: "Opened it" },
      ],
      completed_at: "2025-03-05T14:30:00.000Z",
    },
    null,
    2,
  );
  const savedDoc = (fake: ReturnType<typeof installShell>) => JSON.parse(fake.callsOf("save_annotations").at(-1)!.args.data as string);

  it("starts from the stored annotations, so finishing again keeps them and adds the new frame last", async () => {
    const { fake } = await open(shell({ load_annotations: () => STORED }));
    expect(counter()).toBe("1 / 3 · 2 annotated");
    expect(screen.getByText("✓ Annotated")).toBeTruthy();
    // Frame 0's own drawings and why come back when it is drawn on again.
    draw();
    expect((screen.getByPlaceholderText('e.g. "Clicked Export to save as PDF"') as HTMLInputElement).value).toBe("Opened it");
    fireEvent.click(screen.getByLabelText("Frame 2"));
    await tick();
    draw();
    fireEvent.click(screen.getByText("Save & next →"));
    await tick();
    vi.spyOn(window, "confirm");
    fireEvent.click(screen.getByText("Finish teaching"));
    await tick();
    expect(window.confirm).not.toHaveBeenCalled();
    const doc = savedDoc(fake);
    expect(doc.annotations.map((a: { frame_index: number }) => a.frame_index)).toEqual([2, 0, 1]);
    expect(doc.annotations.slice(0, 2)).toEqual(JSON.parse(STORED).annotations);
  });

  it("nothing stored: starts empty and saves without asking", async () => {
    const { fake, onClose } = await open(shell({ load_annotations: () => null }));
    expect(counter()).toBe("1 / 3");
    expect(screen.queryByTestId("stored-unreadable")).toBeNull();
    fireEvent.click(screen.getByText("Finish teaching"));
    await tick();
    expect(savedDoc(fake).annotations).toEqual([]);
    expect(onClose).toHaveBeenCalledTimes(1);
  });

  const doc = (annotations: unknown) => JSON.stringify({ crell_id: "a1", annotations });
  it.each([
    ["text that is not JSON", () => '{"crell_id": "a1", "annotations": ['],
    ["a list at the top", () => "[]"],
    ["annotations missing", () => JSON.stringify({ crell_id: "a1" })],
    ["annotations not a list", () => doc({})],
    ["a negative frame index", () => doc([{ frame_index: -1, frame_file: "f", drawings: [], why: "" }])],
    ["a drawing without points", () => doc([{ frame_index: 0, frame_file: "f", drawings: [{ type: "pen", color: "#111111" }], why: "" }])],
    ["a why that is not text", () => doc([{ frame_index: 0, frame_file: "f", drawings: [], why: 3 }])],
    ["a reply that is not text", () => ({ annotations: [] })],
    ["a failed read", () => Promise.reject("Session not found")],
  ])("%s: starts empty, says so, and replaces it only when the user agrees", async (_label, answer) => {
    const { fake, onClose, onToast } = await open(shell({ load_annotations: answer }));
    expect(counter()).toBe("1 / 3");
    expect(screen.getByTestId("stored-unreadable")).toBeTruthy();
    const confirm = vi.spyOn(window, "confirm").mockReturnValueOnce(false).mockReturnValueOnce(true);
    fireEvent.click(screen.getByText("Finish teaching"));
    await tick();
    expect(confirm).toHaveBeenCalledWith(REPLACE_UNREADABLE_QUESTION);
    expect(fake.callsOf("save_annotations")).toHaveLength(0);
    expect(onClose).not.toHaveBeenCalled();
    expect(onToast).not.toHaveBeenCalled();
    fireEvent.click(screen.getByText("Finish teaching"));
    await tick();
    expect(savedDoc(fake).annotations).toEqual([]);
    expect(onClose).toHaveBeenCalledTimes(1);
  });

  it("finishing before the stored annotations have arrived waits for them", async () => {
    const stored = deferred<string>();
    const { fake } = await open(shell({ load_annotations: () => stored.promise }));
    fireEvent.click(screen.getByText("Finish teaching"));
    await tick();
    expect(fake.callsOf("save_annotations")).toHaveLength(0);
    stored.resolve(STORED);
    await tick();
    expect(savedDoc(fake).annotations).toHaveLength(2);
  });
});
