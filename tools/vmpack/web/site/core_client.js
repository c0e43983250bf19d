// The page's side of a worker: one request at a time per call, answered
// by a promise; progress comes to a callback.
//
// The worker reports progress for every file and every few megabytes
// within a large one, so a long job keeps talking. Only a worker that has
// sent nothing at all for STALL_MS while busy is taken to have stopped:
// it is ended and a fresh one started. No single step of any job comes
// near that time, so the message says the studio stopped, not the file.
//
// cancel() ends the work in progress at once: the worker is ended (its
// half-made results go with it) and a fresh one started; the pending calls
// fail with kind 'cancelled'.

const STALL_MS = 60000;

export class CoreClient {
  constructor(script = 'worker.js') {
    this.script = script;
    this.nextId = 1;
    this.pending = new Map();
    this.start();
  }

  start() {
    this.worker = new Worker(new URL(this.script, import.meta.url), {type: 'module'});
    this.worker.onmessage = (event) => this.receive(event.data);
    this.worker.onerror = (event) => this.failAll(`the studio's worker failed: ${event.message || 'it could not start'}`, 'stopped');
  }

  restart(reason, kind) {
    this.worker.terminate();
    this.failAll(reason, kind);
    this.start();
  }

  failAll(reason, kind) {
    for (const [, job] of this.pending) {
      clearTimeout(job.timer);
      const error = new Error(reason);
      error.kind = kind;
      job.reject(error);
    }
    this.pending.clear();
  }

  get busy() { return this.pending.size > 0; }

  cancel() {
    if (this.busy) this.restart('Cancelled.', 'cancelled');
  }

  arm(id) {
    const job = this.pending.get(id);
    if (!job) return;
    clearTimeout(job.timer);
    job.timer = setTimeout(() => {
      this.restart(`The studio stopped responding (nothing for ${STALL_MS / 1000} seconds) and was restarted. ` +
        'Nothing was changed; try again, and reload the page if it happens again.', 'stopped');
    }, STALL_MS);
  }

  receive(message) {
    const job = this.pending.get(message.id);
    if (!job) return;
    if (message.progress) {
      this.arm(message.id);
      if (job.onProgress) job.onProgress(message.progress);
      return;
    }
    if (message.checks) {
      this.arm(message.id);
      if (job.onChecks) job.onChecks(message.checks);
      return;
    }
    if (message.part) {
      this.arm(message.id);
      if (job.onPart) job.onPart(message.part);
      return;
    }
    clearTimeout(job.timer);
    this.pending.delete(message.id);
    if (message.ok) {
      job.resolve(message.result);
    } else {
      const error = new Error(message.error);
      error.kind = message.kind;
      if (message.fatal) this.restart(message.error, 'stopped');
      job.reject(error);
    }
  }

  call(op, args = {}, {onProgress, onChecks, onPart} = {}) {
    const id = this.nextId++;
    return new Promise((resolve, reject) => {
      this.pending.set(id, {resolve, reject, onProgress, onChecks, onPart, timer: 0});
      this.arm(id);
      this.worker.postMessage({id, op, args});
    });
  }
}
