// How a part of the page's store is made: it reads and sets only its own fields. What changes
// several parts at once is an action (./actions).
export type SliceCreator<S> = (set: (patch: Partial<S> | ((state: S) => Partial<S>)) => void, get: () => S) => S;
