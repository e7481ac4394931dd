// The camera choice: the attached cameras, listed at once and every 5 s while the tab is shown.
import { EraserIcon } from "lucide-react";
import { useEffect, useState } from "react";

import type { CameraDescriptor } from "../../../bindings/generated";
import { Button } from "../../../components/ui/button";
import { useCommands } from "../../back-end";
import { rejectionText, type Notify } from "./notify";
import { NativeSelect } from "./controls";

export const CAMERA_LIST_INTERVAL_MS = 5_000;

export function CameraSelect({ cameraIndex, notify }: { cameraIndex: number | null; notify: Notify }) {
  const commands = useCommands();
  const [cameras, setCameras] = useState<CameraDescriptor[]>([]);

  useEffect(() => {
    let shown = true;
    const list = () => {
      commands.listCameras().then(
        (listed) => {
          if (shown) setCameras(listed);
        },
        (error: unknown) => {
          console.error("cannot enumerate camera devices: ", error);
          if (!shown) return;
          setCameras([]);
          // A camera that cannot be listed cannot be shown either: drop the selection.
          commands.setCameraIndex(null).catch(() => {});
        },
      );
    };
    list();
    const timer = window.setInterval(list, CAMERA_LIST_INTERVAL_MS);
    return () => {
      shown = false;
      window.clearInterval(timer);
    };
  }, []);

  const choose = (value: string) => {
    commands.setCameraIndex(Number(value)).catch((error: unknown) => {
      console.error("Could not set camera index: ", error);
      notify({ title: "Error setting camera device", description: `Could not set camera to index: ${rejectionText(error)}` });
    });
  };
  const clear = () => {
    commands.setCameraIndex(null).catch((error: unknown) => {
      console.error("Could not unset camera index: ", error);
      notify({ title: "Error clearing camera device", description: `Could not clear camera device: ${rejectionText(error)}` });
    });
  };

  return (
    <div className="flex">
      <NativeSelect
        aria-label="Camera device"
        className="flex-1 rounded-r-none"
        value={cameraIndex === null ? "" : String(cameraIndex)}
        placeholder="Select a camera device"
        options={cameras.map((camera) => ({ value: String(camera.index), label: `${camera.index}: ${camera.name}` }))}
        onValueChange={choose}
      />
      <Button variant="outline" size="icon" className="rounded-l-none border-l-0" aria-label="Clear camera device" onClick={clear}>
        <EraserIcon aria-hidden="true" />
      </Button>
    </div>
  );
}
