// The worker: the WebAssembly core (VarnokCore, defined above this in the
// same script) answers the page's calls off the main thread. A message is
// {id, call, args}; the answer {id, result} or {id, error}. Bytes go both
// ways as transferred buffers.
'use strict';
const ready = VarnokCore();
const transfers = (value, out) => {
  if (value instanceof Uint8Array) out.push(value.buffer);
  else if (Array.isArray(value)) value.forEach((v) => transfers(v, out));
  else if (value && typeof value === 'object') Object.values(value).forEach((v) => transfers(v, out));
  return out;
};
self.onmessage = async (event) => {
  const { id, call, args } = event.data;
  try {
    const core = await ready;
    let result;
    if (call === 'openFile') {
      // One step for a dropped file (a File, read here, off the page's
      // thread): refused when too large, else opened and given its verdict.
      const [name, file] = args;
      const tooLarge = core.sizeProblem(file.size);
      if (tooLarge) {
        result = { problem: tooLarge };
      } else {
        const bytes = new Uint8Array(await file.arrayBuffer());
        // The libraries' own time, apart from the browser's reading.
        const started = performance.now();
        const image = core.open(name, bytes);
        const summary = core.summary(image);
        result = { image, summary, coreMs: performance.now() - started };
      }
    } else {
      result = core[call](...args);
    }
    self.postMessage({ id, result }, transfers(result, []));
  } catch (error) {
    self.postMessage({ id, error: String(error && error.message ? error.message : error) });
  }
};
