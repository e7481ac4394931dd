// The page's frame: the camera and measurement controls on the left, the measurement panel on the
// right (a resizable pair, 45 to 55 at every load, each side at least 40 %), the position bar
// below, the corner buttons, the access-gate slot and the toast area.
import type { ReactNode } from "react";
import { Group, Panel, Separator } from "react-resizable-panels";

import { TooltipProvider } from "../../components/ui/tooltip";
import { ToastProvider } from "../../components/ui/toast";
import { CameraView } from "../camera/CameraView";
import { PositionBar } from "../position/PositionBar";
import { ToastArea } from "../toast/ToastArea";
import type { Toaster } from "../toast/toast-store";

export interface MainLayoutProps {
  toaster: Toaster;
  /** "v" and the application version, shown by the settings dialog. */
  appVersionText: string;
  /** Below the camera view in the left panel: the measurement controls. */
  measureControls?: ReactNode;
  /** The right panel: the measurement panel. */
  measurementPanel?: ReactNode;
  /** The log-out and settings buttons, fixed at the bottom right. */
  cornerButtons?: ReactNode;
  /** The first-administrator or log-in dialog, or the settings dialog. */
  accessGate?: ReactNode;
}

export function MainLayout({ toaster, measureControls, measurementPanel, cornerButtons, accessGate }: MainLayoutProps) {
  return (
    <TooltipProvider delayDuration={700} skipDelayDuration={300}>
      <ToastProvider>
        <div className="grid size-full grid-cols-1 grid-rows-[minmax(0,1fr)_auto] justify-items-center gap-2 bg-zinc-50 pb-2">
          <Group orientation="horizontal" className="w-full">
            <Panel id="left" defaultSize="45" minSize="40" className="flex flex-col">
              <div
                data-region="left-panel"
                className="mt-2 mr-1 ml-2 flex min-h-0 flex-1 flex-col gap-2 overflow-x-hidden overflow-y-auto rounded-l-xl rounded-r-none border border-zinc-200 bg-zinc-200 p-2 shadow-sm"
              >
                <CameraView />
                {measureControls}
              </div>
            </Panel>
            <Separator className="w-px bg-zinc-200 outline-none data-[separator=focus]:ring-1 data-[separator=focus]:ring-ring relative after:absolute after:inset-y-0 after:-left-[1.5px] after:w-1" />
            <Panel id="right" defaultSize="55" minSize="40" className="flex flex-col">
              {/* Contained: its size comes from the panel, never from the cards, so a change of the
                  cards is laid out and painted inside this box alone, not across the whole page. A
                  size container, so that the card in progress can be limited to its height. Its top
                  padding is the measurement panel's, so the card in progress sticks to the box's
                  edge whether or not a browser counts a scrolling box's padding for sticking. */}
              <div
                data-region="right-panel"
                className="mt-2 mr-2 ml-1 flex min-h-0 flex-1 flex-col overflow-y-auto rounded-l-none rounded-r-lg bg-zinc-200 px-2 pb-2 contain-strict [container-type:size]"
              >
                {measurementPanel}
              </div>
            </Panel>
          </Group>
          <div className="flex justify-center">
            <div className="rounded-lg bg-zinc-200 px-4 py-2">
              <PositionBar />
            </div>
          </div>
        </div>
        <div data-region="corner-buttons" className="fixed right-2 bottom-2 flex flex-row gap-2">
          {cornerButtons}
        </div>
        {accessGate}
        <ToastArea toaster={toaster} />
      </ToastProvider>
    </TooltipProvider>
  );
}
