// The page's store: one state, changed only by dispatching named actions;
// the persisted part is written back to browser storage when it changes.

import { rootReducer, type Action, type ReducerEnv } from "./reducers";
import { KEYS, loadActionCount, loadSession, loadStringList, saveActionCount, sessionRecord, writeJson, type KeyValueStore } from "./storage";
import { defaultViewSettings, defaultWorldState, type PageState } from "./types";

export function initialState(storage: KeyValueStore): PageState {
  const session = loadSession(storage);
  return {
    world: { ...defaultWorldState(), ...session.world },
    view: { ...defaultViewSettings(), ...session.view },
    hints: { actionCount: loadActionCount(storage), seen: loadStringList(storage, KEYS.nudgesSeen) },
  };
}

export type Listener = (state: PageState, previous: PageState, action: Action) => void;

export interface Store {
  getState(): PageState;
  dispatch(action: Action): void;
  subscribe(listener: Listener): () => void;
  /** Stores the action counter (the page calls this when it unloads). */
  flush(): void;
}

export const ACTION_COUNT_EVERY = 20;

export function createStore(env: ReducerEnv, state: PageState = initialState(env.storage)): Store {
  const listeners = new Set<Listener>();
  let lastSession = JSON.stringify(sessionRecord(state.world, state.view));
  let dispatching = false;
  const queued: Action[] = [];

  function apply(action: Action): void {
    const previous = state;
    state = rootReducer(env, state, action);
    const session = JSON.stringify(sessionRecord(state.world, state.view));
    if (session !== lastSession) {
      lastSession = session;
      try {
        env.storage.setItem(KEYS.session, session);
      } catch (err) {
        console.warn("Could not store the view:", err);
      }
    }
    if (state.hints.seen !== previous.hints.seen) writeJson(env.storage, KEYS.nudgesSeen, state.hints.seen);
    if (state.hints.actionCount % ACTION_COUNT_EVERY === 0) saveActionCount(env.storage, state.hints.actionCount);
    for (const l of [...listeners]) {
      try {
        l(state, previous, action);
      } catch (err) {
        console.error("A state listener failed:", err);
      }
    }
  }

  return {
    getState: () => state,
    dispatch(action) {
      // Actions dispatched by listeners run after the current one is through.
      queued.push(action);
      if (dispatching) return;
      dispatching = true;
      try {
        while (queued.length > 0) apply(queued.shift()!);
      } finally {
        dispatching = false;
      }
    },
    subscribe(listener) {
      listeners.add(listener);
      return () => listeners.delete(listener);
    },
    flush() {
      saveActionCount(env.storage, state.hints.actionCount);
    },
  };
}
