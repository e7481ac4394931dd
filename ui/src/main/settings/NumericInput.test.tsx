// The field hands over the number of every accepted edit at once, and again when it is left.
import { cleanup, fireEvent, render, screen } from "@testing-library/react";
import { useState } from "react";
import { afterEach, describe, expect, it, vi } from "vitest";

import { numberOfText } from "./numeric-text";
import { NumericInput } from "./NumericInput";

afterEach(cleanup);

function NumericField({ initial, onValue, onEnter }: { initial: string; onValue: (v: number) => void; onEnter?: () => void }) {
  const [text, setText] = useState(initial);
  return <NumericInput id="f" defaultValue={1} decimals={5} text={text} onTextChange={setText} onValue={onValue} onEnter={onEnter} />;
}

function field(): HTMLInputElement {
  return screen.getByRole("textbox") as HTMLInputElement;
}

/** Types `text` into the field one key at a time, after what it holds. */
function typeKeys(text: string): void {
  for (const key of text) fireEvent.change(field(), { target: { value: field().value + key } });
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
  it("sends every keystroke that leaves a number, then the number as typed again on leaving, and rounds the text", () => {
    const onValue = vi.fn();
    render(<NumericField initial="" onValue={onValue} />);
    typeKeys("1.25");
    expect(onValue.mock.calls).toEqual([[1], [1], [1.2], [1.25]]);
    expect(field().value).toBe("1.25");
    fireEvent.blur(field());
    expect(onValue.mock.calls.at(-1)).toEqual([1.25]);
    expect(onValue).toHaveBeenCalledTimes(5);
    expect(field().value).toBe("1.25000");
  });

  it("leaving a field that was not edited sends what it shows once more", () => {
    const onValue = vi.fn();
    render(<NumericField initial="1.0000049" onValue={onValue} />);
    fireEvent.blur(field());
    expect(onValue.mock.calls).toEqual([[1.0000049]]);
    expect(field().value).toBe("1.00000");
  });

  it("an emptied field sends its default at once and shows the placeholder, and its text on leaving", () => {
    const onValue = vi.fn();
    render(<NumericField initial="2.50000" onValue={onValue} />);
    fireEvent.change(field(), { target: { value: "" } });
    expect(onValue.mock.calls).toEqual([[1]]);
    expect(field().value).toBe("");
    expect(field().placeholder).toBe("1.00000");
    fireEvent.blur(field());
    expect(onValue.mock.calls).toEqual([[1], [1]]);
    expect(field().value).toBe("1.00000");
  });

  it("a keystroke that leaves no number is refused: the field keeps its text and sends nothing", () => {
    const onValue = vi.fn();
    render(<NumericField initial="" onValue={onValue} />);
    typeKeys("-");
    expect(field().value).toBe("");
    typeKeys("2.");
    typeKeys(".");
    expect(field().value).toBe("2.");
    fireEvent.change(field(), { target: { value: "-2." } });
    expect(field().value).toBe("-2.");
    expect(onValue.mock.calls).toEqual([[2], [2], [-2]]);
  });

  it("Enter runs the field's Enter action and nothing else; without one it does nothing special", () => {
    const onValue = vi.fn();
    const onEnter = vi.fn();
    render(<NumericField initial="3" onValue={onValue} onEnter={onEnter} />);
    const withAction = fireEvent.keyDown(field(), { key: "Enter" });
    expect(onEnter).toHaveBeenCalledTimes(1);
    expect(withAction).toBe(false); // its default effect is suppressed
    expect(onValue).not.toHaveBeenCalled();
    expect(field().value).toBe("3");
    cleanup();

    render(<NumericField initial="3" onValue={onValue} />);
    expect(fireEvent.keyDown(field(), { key: "Enter" })).toBe(true);
    expect(onValue).not.toHaveBeenCalled();
  });
});
