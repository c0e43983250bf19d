// The page's side of the worker: one request at a time per call, answered
// by a promise; progress comes to a callback. A worker that stops
// answering (no reply and no progress for WORK_BOUND_MS) is ended and a
// fresh one started, so no file can freeze the page.

const WORK_BOUND_MS = 20000;

export class CoreClient {
  constructor() {
    this.nextId = 1;
    this.pending = new Map();
    this.start();
  }

  start() {
    this.worker = new Worker(new URL('worker.js', import.meta.url), {type: 'module'});
    this.worker.onmessage = (event) => this.receive(event.data);
    this.worker.onerror = (event) => this.failAll(`the studio's worker failed: ${event.message || 'it could not start'}`);
  }

  restart(reason) {
    this.worker.terminate();
    this.failAll(reason);
    this.start();
  }

  failAll(reason) {
    for (const [, job] of this.pending) {
      clearTimeout(job.timer);
      const error = new Error(reason);
      error.kind = 'stopped';
      job.reject(error);
    }
    this.pending.clear();
  }

  arm(id) {
    const job = this.pending.get(id);
    if (!job) return;
    clearTimeout(job.timer);
    job.timer = setTimeout(() => {
      this.restart('The work stopped answering and was ended; the file may be damaged in a way this page cannot read.');
    }, WORK_BOUND_MS);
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
    clearTimeout(job.timer);
    this.pending.delete(message.id);
    if (message.ok) {
      job.resolve(message.result);
    } else {
      const error = new Error(message.error);
      error.kind = message.kind;
      if (message.fatal) this.restart(message.error);
      job.reject(error);
    }
  }

  call(op, args = {}, {onProgress, onChecks} = {}) {
    const id = this.nextId++;
    return new Promise((resolve, reject) => {
      this.pending.set(id, {resolve, reject, onProgress, onChecks, timer: 0});
      this.arm(id);
      this.worker.postMessage({id, op, args});
    });
  }
}
