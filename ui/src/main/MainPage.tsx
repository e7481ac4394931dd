import { useStore, type StoreApi } from "zustand";

/** The last payload of each state event, by event name. */
export type LastPayloads = Record<string, unknown>;

export function MainPage({ store }: { store: StoreApi<LastPayloads> }) {
  const payloads = useStore(store);
  const names = Object.keys(payloads).sort();
  return (
    <main className="flex size-full flex-col gap-4 overflow-auto bg-zinc-50 p-4">
      <h1 className="text-2xl font-bold">Teravane Tabulon</h1>
      <dl className="grid grid-cols-[max-content_1fr] gap-x-4 gap-y-1 text-sm">
        {names.map((name) => (
          <div key={name} className="contents">
            <dt className="font-medium">{name}</dt>
            <dd className="font-mono break-all">{JSON.stringify(payloads[name])}</dd>
          </div>
        ))}
      </dl>
    </main>
  );
}
