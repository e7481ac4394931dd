// The drawings of the measurement and skew buttons: 24 × 24 outlines in the text colour, drawn at
// the controls' icon size.
import type { ReactNode } from "react";

export const ICON_SIZE_PX = 40;
export const ICON_STROKE_WIDTH = 1.75;

function Outline({ label, children }: { label: string; children: ReactNode }) {
  return (
    <svg
      xmlns="http://www.w3.org/2000/svg"
      width={ICON_SIZE_PX}
      height={ICON_SIZE_PX}
      viewBox="0 0 24 24"
      fill="none"
      stroke="currentColor"
      strokeWidth={ICON_STROKE_WIDTH}
      strokeLinecap="round"
      strokeLinejoin="round"
      aria-hidden="true"
      data-icon={label}
    >
      {children}
    </svg>
  );
}

export function PointIcon() {
  return (
    <Outline label="point">
      <circle cx="12" cy="12" r="10" />
      <circle cx="12" cy="12" r="1" />
    </Outline>
  );
}

export function LineIcon() {
  return (
    <Outline label="line">
      <circle cx="4" cy="20" r="3" />
      <circle cx="20" cy="4" r="3" />
      <path d="M5.75 18.25 18.25 5.75" />
    </Outline>
  );
}

export function StraightnessIcon() {
  return (
    <Outline label="straightness">
      <circle cx="4" cy="20" r="3" />
      <circle cx="20" cy="4" r="3" />
      <circle cx="13" cy="13" r="2" />
      <path d="M5.75 18.25 11.5 14.5" />
      <path d="M14.5 11.5 18.25 5.75" />
    </Outline>
  );
}

const ARC_CENTRE = 12;
const ARC_RADIUS = 9;

/** The point of the arc icon's circle at `degrees`, measured clockwise from the top. */
function onArcCircle(degrees: number): { x: number; y: number } {
  const a = (degrees * Math.PI) / 180;
  const round = (v: number) => Math.round(v * 1000) / 1000;
  return { x: round(ARC_CENTRE + ARC_RADIUS * Math.sin(a)), y: round(ARC_CENTRE - ARC_RADIUS * Math.cos(a)) };
}

/** The shorter, clockwise arc of the icon's circle between two angles. */
function arcPath(fromDegrees: number, toDegrees: number): string {
  const from = onArcCircle(fromDegrees);
  const to = onArcCircle(toDegrees);
  return `M${from.x} ${from.y}A${ARC_RADIUS} ${ARC_RADIUS} 0 0 1 ${to.x} ${to.y}`;
}

export function ArcLengthIcon() {
  const marks: [number, number][] = [
    [-50, 2.25],
    [75, 2],
    [200, 2.25],
  ];
  return (
    <Outline label="arc-length">
      {marks.map(([degrees, r]) => {
        const { x, y } = onArcCircle(degrees);
        return <circle key={degrees} cx={x} cy={y} r={r} />;
      })}
      <path d={arcPath(-35, 60)} />
      <path d={arcPath(90, 185)} />
      <circle cx={ARC_CENTRE} cy={ARC_CENTRE} r="0.75" />
    </Outline>
  );
}

/** Two axes meeting at a marked corner: the origin and the skew point share it. */
export function CornerIcon() {
  return (
    <Outline label="corner">
      <path d="M3 21h18" />
      <path d="M3 3v18" />
      <circle cx="3" cy="21" r="2" />
    </Outline>
  );
}
