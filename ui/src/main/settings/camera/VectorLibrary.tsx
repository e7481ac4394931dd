// The library of vector overlays: a row that adds one (typed, or read from an SVG file) and one
// card per stored vector with its own edit buffer. Sources are only ever shown as text here.
import { FileUpIcon, Trash2Icon } from "lucide-react";
import { useEffect, useRef, useState } from "react";

import type { CameraOverlayVector } from "../../../bindings/generated";
import { Button } from "../../../components/ui/button";
import { Input } from "../../../components/ui/input";
import { cn } from "../../../lib/cn";
import { useCommands } from "../../back-end";
import { rejectionText, type Notify } from "./notify";
import { readSvgFile, vectorNameFromFileName } from "./svg-file";

interface VectorBuffer {
  name: string;
  vectorSrc: string;
}

export function VectorLibrary({
  vectors,
  selectedVectorId,
  notify,
}: {
  vectors: CameraOverlayVector[];
  selectedVectorId: number | null;
  notify: Notify;
}) {
  return (
    <div className="flex flex-col gap-3">
      <AddVectorRow notify={notify} />
      <VectorCards vectors={vectors} selectedVectorId={selectedVectorId} notify={notify} />
    </div>
  );
}

function AddVectorRow({ notify }: { notify: Notify }) {
  const commands = useCommands();
  const [name, setName] = useState("");
  const [vectorSrc, setVectorSrc] = useState("");
  const fileInput = useRef<HTMLInputElement>(null);

  const loadFile = async (file: File) => {
    try {
      const read = await readSvgFile(file);
      if (!read.ok) {
        notify({ title: "Failed to load SVG file", description: read.message });
        return;
      }
      setVectorSrc(read.text);
      setName((typed) => (typed.trim() === "" ? vectorNameFromFileName(file.name) : typed));
    } catch (error) {
      notify({ title: "Failed to load SVG file", description: rejectionText(error) });
    }
  };

  const add = () => {
    const trimmedName = name.trim();
    const trimmedSrc = vectorSrc.trim();
    if (trimmedName === "" || trimmedSrc === "") {
      notify({ title: "Vector name and source are required", description: "Provide both a vector name and SVG source." });
      return;
    }
    commands.addVectorOverlay(trimmedName, trimmedSrc).then(
      () => {
        setName("");
        setVectorSrc("");
      },
      (error: unknown) => notify({ title: "Failed to add vector overlay", description: rejectionText(error) }),
    );
  };

  return (
    <div className="grid grid-cols-1 gap-2 lg:grid-cols-[192px_minmax(0,1fr)_auto_auto]">
      <Input aria-label="New vector name" placeholder="Vector name" value={name} onChange={(e) => setName(e.target.value)} />
      <Input
        aria-label="New vector source"
        placeholder="SVG source or data URI"
        value={vectorSrc}
        onChange={(e) => setVectorSrc(e.target.value)}
      />
      <input
        ref={fileInput}
        type="file"
        accept=".svg,image/svg+xml"
        aria-label="SVG file"
        className="hidden"
        onChange={(event) => {
          const file = event.target.files?.[0];
          // Reset, so that choosing the same file again reads it again.
          event.target.value = "";
          if (file) void loadFile(file);
        }}
      />
      <Button variant="outline" onClick={() => fileInput.current?.click()}>
        <FileUpIcon aria-hidden="true" />
        Browse SVG
      </Button>
      <Button onClick={add}>Add Vector</Button>
    </div>
  );
}

/** One buffer per listed vector: made from the stored values when it first appears, kept while it stays. */
function useVectorBuffers(vectors: CameraOverlayVector[]) {
  const [buffers, setBuffers] = useState<ReadonlyMap<number, VectorBuffer>>(new Map());
  useEffect(() => {
    setBuffers((current) => {
      const next = new Map<number, VectorBuffer>();
      for (const vector of vectors) {
        next.set(vector.id, current.get(vector.id) ?? { name: vector.name, vectorSrc: vector.vectorSrc });
      }
      return next;
    });
  }, [vectors]);
  const bufferOf = (vector: CameraOverlayVector): VectorBuffer =>
    buffers.get(vector.id) ?? { name: vector.name, vectorSrc: vector.vectorSrc };
  const edit = (vector: CameraOverlayVector, change: Partial<VectorBuffer>) =>
    setBuffers((current) => new Map(current).set(vector.id, { ...bufferOf(vector), ...current.get(vector.id), ...change }));
  return { bufferOf, edit };
}

function VectorCards({
  vectors,
  selectedVectorId,
  notify,
}: {
  vectors: CameraOverlayVector[];
  selectedVectorId: number | null;
  notify: Notify;
}) {
  const commands = useCommands();
  const { bufferOf, edit } = useVectorBuffers(vectors);

  return (
    <ul className="flex flex-col gap-2">
      {vectors.map((vector) => {
        const buffer = bufferOf(vector);
        const selected = vector.id === selectedVectorId;
        const update = (enabled: boolean, failureTitle: string) =>
          commands
            .updateVectorOverlay(vector.id, buffer.name, buffer.vectorSrc, enabled)
            .catch((error: unknown) => notify({ title: failureTitle, description: rejectionText(error) }));
        return (
          <li key={vector.id} aria-label={`Vector ${vector.name}`} className="flex flex-col gap-2 rounded-md border border-zinc-200 p-2">
            <div className="flex items-center gap-2">
              <Button
                size="sm"
                variant={selected ? "default" : "outline"}
                className={cn(selected && "bg-blue-600 text-white hover:bg-blue-700")}
                onClick={() =>
                  commands
                    .setSelectedVector(vector.id)
                    .catch((error: unknown) => notify({ title: "Failed to select vector", description: rejectionText(error) }))
                }
              >
                {selected ? "Selected" : "Select"}
              </Button>
              <label className="flex items-center gap-2 text-sm">
                <input
                  type="checkbox"
                  className="size-4 accent-zinc-900"
                  checked={vector.enabled}
                  onChange={(event) => void update(event.target.checked, "Failed to toggle vector")}
                />
                Enabled
              </label>
              <div className="flex-1" />
              <Button size="sm" variant="outline" onClick={() => void update(vector.enabled, "Failed to save vector")}>
                Save
              </Button>
              <Button
                size="icon"
                variant="destructive"
                aria-label={`Remove ${vector.name}`}
                onClick={() =>
                  commands
                    .removeVectorOverlay(vector.id)
                    .catch((error: unknown) => notify({ title: "Failed to remove vector", description: rejectionText(error) }))
                }
              >
                <Trash2Icon aria-hidden="true" />
              </Button>
            </div>
            <Input aria-label="Vector name" placeholder="Vector name" value={buffer.name} onChange={(e) => edit(vector, { name: e.target.value })} />
            <Input
              aria-label="SVG source"
              placeholder="SVG source or data URI"
              value={buffer.vectorSrc}
              onChange={(e) => edit(vector, { vectorSrc: e.target.value })}
            />
          </li>
        );
      })}
    </ul>
  );
}
