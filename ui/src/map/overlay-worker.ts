// An overlay worker: paints overlay tiles off the page's script thread.

import { paintOverlay, type OverlayMessage } from "./overlay-paint";

interface Job {
  id: number;
  message: OverlayMessage;
}

const scope = self as unknown as {
  onmessage: ((ev: MessageEvent<Job>) => void) | null;
  postMessage(message: unknown, transfer: Transferable[]): void;
};

scope.onmessage = (ev) => {
  const pixels = paintOverlay(ev.data.message);
  scope.postMessage({ id: ev.data.id, pixels }, [pixels.buffer]);
};
