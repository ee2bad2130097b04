// The TypeScript compiler with the options the page is type-checked with (tsconfig.json), for
// the tests that read the page's sources or check values against its declared types.
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import ts from 'typescript';

export { ts };

const here = dirname(fileURLToPath(import.meta.url));
export const PROTOCOL = join(here, '../../host/serve/page/protocol.js');

export function pageConfig() {
  const host = { ...ts.sys, onUnRecoverableConfigFileDiagnostic: d => { throw new Error(ts.flattenDiagnosticMessageText(d.messageText, '\n')); } };
  return ts.getParsedCommandLineOfConfigFile(join(here, 'tsconfig.json'), {}, host);
}

// The type errors of some files checked as the page is, each with its file, line and message.
export function typeErrors(files) {
  const program = ts.createProgram(files, pageConfig().options);
  return ts.getPreEmitDiagnostics(program).map(d => {
    const line = d.file ? d.file.getLineAndCharacterOfPosition(d.start ?? 0).line + 1 : 0;
    return { file: d.file?.fileName ?? '', line, text: ts.flattenDiagnosticMessageText(d.messageText, ' ') };
  });
}
