// A named priority queue of jobs (tiles, structure scans, marker loads) with
// a limit of active jobs. Lower priority numbers run first; equal priorities
// run first in, first out. A job cancelled while active gives up its place at
// once: the view that wanted it is gone, and the next view's jobs must not
// wait for its answer. Whoever enqueues a job hears of its cancellation,
// queued or active, so that nobody waits for a job that will never run.
// Used on the page's single script thread only.

export interface Job {
  readonly id: number;
  readonly priority: number;
  /** Set when the job was cancelled; an active job's result is then thrown away. */
  cancelled: boolean;
  /** Called once when an active job is cancelled (cancels the command's request where there is one). */
  onAbort: (() => void) | null;
  /** Ends the job; further calls do nothing. */
  release(): void;
}

export interface QueueSnapshot {
  name: string;
  active: number;
  pending: number;
  limit: number;
  paused: boolean;
  started: number;
  completed: number;
  cancelled: number;
}

interface Entry {
  job: JobImpl;
  run: (job: Job) => void;
}

class JobImpl implements Job {
  cancelled = false;
  onAbort: (() => void) | null = null;
  released = false;
  constructor(
    readonly id: number,
    readonly priority: number,
    private readonly queue: JobQueue,
    /** The enqueuer's cancellation hook, called once whether the job was queued or active. */
    public onCancel: (() => void) | null,
  ) {}
  release(): void {
    if (this.released) return;
    this.released = true;
    this.queue.finished(this);
  }
}

export class JobQueue {
  private readonly waiting: Entry[] = [];
  private readonly running = new Set<JobImpl>();
  private nextId = 1;
  private paused = false;
  started = 0;
  completed = 0;
  cancelled = 0;

  constructor(
    readonly name: string,
    readonly limit: number = Infinity,
  ) {}

  /**
   * Queues a job; `run` starts it and must release it when its work ends.
   * `onCancel` is called once when the job is cancelled, queued or active.
   */
  enqueue(priority: number, run: (job: Job) => void, onCancel?: () => void): Job {
    const job = new JobImpl(this.nextId++, priority, this, onCancel ?? null);
    // Behind every queued job of equal or lower priority number.
    let at = this.waiting.length;
    while (at > 0 && this.waiting[at - 1].job.priority > priority) at--;
    this.waiting.splice(at, 0, { job, run });
    this.pump();
    return job;
  }

  cancel(job: Job): void {
    const impl = job as JobImpl;
    const i = this.waiting.findIndex((e) => e.job === impl);
    if (i >= 0) {
      this.waiting.splice(i, 1);
      impl.cancelled = true;
      this.cancelled++;
      this.notify(impl);
      return;
    }
    if (this.running.has(impl) && !impl.cancelled) {
      impl.cancelled = true;
      this.cancelled++;
      this.running.delete(impl);
      const abort = impl.onAbort;
      impl.onAbort = null;
      this.hook(abort, "abort");
      this.notify(impl);
      this.pump();
    }
  }

  cancelAll(): void {
    // Queued jobs go first, so that cancelling the active ones starts none of them.
    for (const e of this.waiting.splice(0)) {
      e.job.cancelled = true;
      this.cancelled++;
      this.notify(e.job);
    }
    for (const job of [...this.running]) this.cancel(job);
  }

  private notify(job: JobImpl): void {
    const hook = job.onCancel;
    job.onCancel = null;
    this.hook(hook, "cancel");
  }

  private hook(fn: (() => void) | null, what: string): void {
    try {
      fn?.();
    } catch (err) {
      console.warn(`Queue ${this.name}: ${what} hook failed:`, err);
    }
  }

  pause(): void {
    this.paused = true;
  }

  resume(): void {
    this.paused = false;
    this.pump();
  }

  get activeCount(): number {
    return this.running.size;
  }

  get pendingCount(): number {
    return this.waiting.length;
  }

  snapshot(): QueueSnapshot {
    return {
      name: this.name,
      active: this.running.size,
      pending: this.waiting.length,
      limit: this.limit,
      paused: this.paused,
      started: this.started,
      completed: this.completed,
      cancelled: this.cancelled,
    };
  }

  /** @internal */
  finished(job: JobImpl): void {
    if (!this.running.delete(job)) return;
    if (!job.cancelled) this.completed++;
    this.pump();
  }

  private pump(): void {
    while (!this.paused && this.running.size < this.limit && this.waiting.length > 0) {
      const { job, run } = this.waiting.shift()!;
      this.running.add(job);
      this.started++;
      try {
        run(job);
      } catch (err) {
        console.warn(`Queue ${this.name}: a job failed:`, err);
        job.release();
      }
    }
  }
}
