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
  // The worker's address is spelled out beside import.meta.url, so the
  // single-file release can give it in place of a file beside the page.
  constructor(script = new URL('worker.js', import.meta.url)) {
    this.script = script;
    this.nextId = 1;
    this.pending = new Map();
    this.timer = 0;
    this.start();
  }

  start() {
    this.worker = new Worker(this.script, {type: 'module'});
    this.worker.onmessage = (event) => this.receive(event.data);
    this.worker.onerror = (event) => this.failAll(`the studio's worker failed: ${event.message || 'it could not start'}`, 'stopped');
  }

  restart(reason, kind) {
    this.worker.terminate();
    this.failAll(reason, kind);
    this.start();
  }

  failAll(reason, kind) {
    clearTimeout(this.timer);
    this.timer = 0;
    for (const [, job] of this.pending) {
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

  // One watch for the worker, not for each call: the calls wait their
  // turn behind the one being served, and any message from the worker
  // shows it is alive.
  arm() {
    clearTimeout(this.timer);
    this.timer = this.busy ? setTimeout(() => {
      this.restart(`The studio stopped responding (nothing for ${STALL_MS / 1000} seconds) and was restarted. ` +
        'Nothing was changed; try again, and reload the page if it happens again.', 'stopped');
    }, STALL_MS) : 0;
  }

  receive(message) {
    const job = this.pending.get(message.id);
    if (!job) return;
    if (message.progress) {
      this.arm();
      if (job.onProgress) job.onProgress(message.progress);
      return;
    }
    if (message.checks) {
      this.arm();
      if (job.onChecks) job.onChecks(message.checks);
      return;
    }
    if (message.part) {
      this.arm();
      if (job.onPart) job.onPart(message.part);
      return;
    }
    this.pending.delete(message.id);
    this.arm();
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
      this.pending.set(id, {resolve, reject, onProgress, onChecks, onPart});
      if (this.pending.size === 1) this.arm();
      this.worker.postMessage({id, op, args});
    });
  }
}
