// The field hands over a number only when an edit is committed, and only when the text changed.
import { cleanup, fireEvent, render, screen } from "@testing-library/react";
import { useState } from "react";
import { afterEach, describe, expect, it, vi } from "vitest";

import { numberOfText } from "./numeric-text";
import { NumericInput } from "./NumericInput";

afterEach(cleanup);

function Harness({ initial, onCommit, onEnter }: { initial: string; onCommit: (v: number) => void; onEnter?: () => void }) {
  const [text, setText] = useState(initial);
  return (
    <NumericInput id="f" defaultValue={1} decimals={5} text={text} onTextChange={setText} onCommit={onCommit} onEnter={onEnter} />
  );
}

function field(): HTMLInputElement {
  return screen.getByRole("textbox") as HTMLInputElement;
}

function type(text: string): void {
  fireEvent.change(field(), { target: { value: text } });
}

describe("numeric text", () => {
  it.each<[string, number | null]>([
    ["", 1],
    ["12.3456", 12.3456],
    ["-5", -5],
    ["+0.5", 0.5],
    ["5.", 5],
    [".5", 0.5],
    [".", null],
    ["-", null],
    ["1.2.3", null],
    ["1e3", null],
    [" 1", null],
  ])("%j reads as %s", (text, value) => {
    expect(numberOfText(text, 1)).toBe(value);
  });
});

describe("NumericInput", () => {
  it("sends nothing while typing; on leaving, the number as typed once, and the text rounded", () => {
    const onCommit = vi.fn();
    render(<Harness initial="1.00000" onCommit={onCommit} />);
    for (const text of ["1.0", "1.00", "1.000012", "1.0000123"]) type(text);
    expect(onCommit).not.toHaveBeenCalled();
    fireEvent.blur(field());
    expect(onCommit.mock.calls).toEqual([[1.0000123]]);
    expect(field().value).toBe("1.00001");
    // Leaving again without an edit sends nothing, though the text is rounded.
    fireEvent.focus(field());
    fireEvent.blur(field());
    expect(onCommit).toHaveBeenCalledTimes(1);
  });

  it("leaving an unedited field sends nothing", () => {
    const onCommit = vi.fn();
    render(<Harness initial="1.00000" onCommit={onCommit} />);
    fireEvent.blur(field());
    expect(onCommit).not.toHaveBeenCalled();
  });

  it("Enter commits; an emptied field commits its default and shows it", () => {
    const onCommit = vi.fn();
    render(<Harness initial="2.50000" onCommit={onCommit} />);
    type("");
    expect(field().placeholder).toBe("1.00000");
    fireEvent.keyDown(field(), { key: "Enter" });
    expect(onCommit.mock.calls).toEqual([[1]]);
    expect(field().value).toBe("1.00000");
  });

  it("a text that is no number is kept, marked invalid and never sent", () => {
    const onCommit = vi.fn();
    render(<Harness initial="0.00000" onCommit={onCommit} />);
    type("-");
    expect(field().getAttribute("aria-invalid")).toBe("true");
    fireEvent.blur(field());
    fireEvent.keyDown(field(), { key: "Enter" });
    expect(field().value).toBe("-");
    expect(onCommit).not.toHaveBeenCalled();
    type("-2");
    expect(field().hasAttribute("aria-invalid")).toBe(false);
    fireEvent.blur(field());
    expect(onCommit.mock.calls).toEqual([[-2]]);
  });

  it("with an Enter action, Enter commits first, then runs the action", () => {
    const order: string[] = [];
    render(<Harness initial="1.00000" onCommit={(v) => order.push(`commit ${v}`)} onEnter={() => order.push("enter")} />);
    type("3");
    fireEvent.keyDown(field(), { key: "Enter" });
    expect(order).toEqual(["commit 3", "enter"]);
  });
});
