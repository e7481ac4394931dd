import { describe, expect, it } from "vitest";

import type { CameraOverlayGeneratedSettings, CameraOverlayState } from "../../bindings/generated";
import { initialCameraOverlayState } from "../store/app-store";
import { overlayStrokeColor } from "./overlay-color";
import { drawReticle, lineCount, linePositions, type ReticleContext } from "./reticle-drawing";
import { shownVector, vectorImageUri } from "./vector-image";

describe("overlayStrokeColor", () => {
  it.each([
    ["#00ff00", 0.5, "rgba(0, 255, 0, 0.5)"],
    ["00FF00", 1, "rgba(0, 255, 0, 1)"],
    ["#1a2B3c", 0, "rgba(26, 43, 60, 0)"],
    ["#0f0", 1, "rgba(255, 0, 0, 1)"],
    ["green", 0.25, "rgba(255, 0, 0, 0.25)"],
    ["", 1, "rgba(255, 0, 0, 1)"],
    ["##00ff00", 1, "rgba(255, 0, 0, 1)"],
    ["#00ff00 ", 1, "rgba(255, 0, 0, 1)"],
  ])("%j at %s is %s", (text, opacity, expected) => {
    expect(overlayStrokeColor(text, opacity)).toBe(expected);
  });
});

describe("reticle lines", () => {
  it.each([
    [0, 400, 0],
    [-3, 400, 0],
    [2.7, 400, 2],
    [4294967295, 400, 400],
  ])("a stored count of %s over %s pixels draws %s lines", (stored, extent, drawn) => {
    expect(lineCount(stored, extent)).toBe(drawn);
  });

  it("divides the extent evenly, symmetric about the centre", () => {
    expect(linePositions(1, 400)).toEqual([200]);
    expect(linePositions(3, 400)).toEqual([100, 200, 300]);
    expect(linePositions(2, 300)).toEqual([100, 200]);
  });

  function recordingContext() {
    const calls: string[] = [];
    const context = {
      lineWidth: 0,
      strokeStyle: "",
      clearRect: () => calls.push("clear"),
      beginPath: () => calls.push("begin"),
      moveTo: (x: number, y: number) => calls.push(`move ${x},${y}`),
      lineTo: (x: number, y: number) => calls.push(`line ${x},${y}`),
      arc: (x: number, y: number, r: number) => calls.push(`arc ${x},${y},${r}`),
      stroke: () => calls.push("stroke"),
      setLineDash: (dash: number[]) => calls.push(`dash ${dash.join(",")}`),
    };
    return { calls, context: context as unknown as ReticleContext & { lineWidth: number; strokeStyle: string } };
  }

  const settings = (over: Partial<CameraOverlayGeneratedSettings>): CameraOverlayGeneratedSettings => ({
    ...initialCameraOverlayState().generated,
    ...over,
  });

  it("draws the lines as one path per direction, the circle with radius at least 1, dashes at least 1", () => {
    const { calls, context } = recordingContext();
    drawReticle(
      context,
      300,
      200,
      settings({ horizontalCount: 1, verticalCount: 2, circleRadiusPx: 0, lineMode: "dotted", dottedLength: 0, dottedGap: 5 }),
      "#0000ff",
      1.5,
    );
    expect(context.strokeStyle).toBe("rgba(0, 0, 255, 1)");
    expect(context.lineWidth).toBe(1);
    expect(calls).toEqual([
      "clear",
      "dash 1,5",
      "begin",
      "move 0,100",
      "line 300,100",
      "stroke",
      "begin",
      "move 100,0",
      "line 100,200",
      "move 200,0",
      "line 200,200",
      "stroke",
      "begin",
      "arc 150,100,1",
      "stroke",
    ]);
  });

  it("never draws more lines than the canvas has pixels, whatever the stored count", () => {
    const { calls, context } = recordingContext();
    drawReticle(context, 30, 20, settings({ horizontalCount: 4294967295, verticalCount: 4294967295, circleEnabled: false }), "#fff", -0.2);
    expect(context.strokeStyle).toBe("rgba(255, 0, 0, 0)");
    expect(calls.filter((c) => c.startsWith("move"))).toHaveLength(20 + 30);
  });
});

describe("vector layer", () => {
  const state = (over: Partial<CameraOverlayState>): CameraOverlayState => ({
    ...initialCameraOverlayState(),
    vectorSourceEnabled: true,
    selectedVectorId: 2,
    vectors: [
      { id: 1, name: "one", vectorSrc: "<svg/>", enabled: true },
      { id: 2, name: "two", vectorSrc: "<svg id='2'/>", enabled: true },
      { id: 3, name: "off", vectorSrc: "<svg/>", enabled: false },
    ],
    ...over,
  });

  it.each([
    ["the selected, enabled vector", {}, "two"],
    ["nothing with the vector source off", { vectorSourceEnabled: false }, null],
    ["nothing without a selection", { selectedVectorId: null }, null],
    ["nothing for an id not in the list", { selectedVectorId: 9 }, null],
    ["nothing for a disabled vector", { selectedVectorId: 3 }, null],
  ])("shows %s", (_, over, name) => {
    expect(shownVector(state(over))?.name ?? null).toBe(name);
  });

  it("percent-encodes the drawing as a URI component", () => {
    expect(vectorImageUri(`<svg fill="#f00">a b-_.!~*'()é</svg>`)).toBe(
      "data:image/svg+xml;utf8,%3Csvg%20fill%3D%22%23f00%22%3Ea%20b-_.!~*'()%C3%A9%3C%2Fsvg%3E",
    );
  });
});
